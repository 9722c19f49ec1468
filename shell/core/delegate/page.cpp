// Serving the Setup page: its navigations, dialogs, downloads and the
// program chooser of the Page bridge.

#include "shell/core/delegate/tavorin_delegate.h"
#include "shell/core/dialogs.h"
#include "shell/core/navigation.h"
#include "shell/core/page_bridge.h"
#include "shell/core/texts.h"

namespace tavorin::shell {

namespace {

// A URL text that does not parse is treated like no URL: it is refused.
std::optional<Url> requestUrlOf(const NavigationAction& action) {
  if (!action.requestUrl) {
    return std::nullopt;
  }
  return parseUrl(*action.requestUrl);
}

}  // namespace

// The request is dereferenced when opening externally, so decideNavigation is relied on to set
// openInBrowser only with a parsed URL; the returned policy applies in both cases.
NavigationActionPolicy TavorinDelegate::webViewDecidePolicyFor(const NavigationAction& action) {
  const std::optional<Url> request = requestUrlOf(action);
  const NavigationDecision decision =
      decideNavigation(request, action.shouldPerformDownload, trustedOrigin());
  if (decision.openInBrowser) {
    platform_.workspace().openUrl(request->absoluteString);
  }
  return decision.policy;
}

// Nothing is created here; a new-window request leaves the app only when newWindowOpensInBrowser
// accepts its URL.
void TavorinDelegate::webViewCreateWebViewWith(const NavigationAction& action) {
  const std::optional<Url> request = requestUrlOf(action);
  if (newWindowOpensInBrowser(request)) {
    platform_.workspace().openUrl(request->absoluteString);
  }
}

// Every sheet needs the window, which exists from launch on. Should it ever be
// missing, the page gets the answer of a dismissed dialog rather than waiting
// forever.

void TavorinDelegate::webViewRunJavaScriptAlertPanel(const std::string& message,
                                                     std::function<void()> completion) {
  if (!window) {
    completion();
    return;
  }
  // The completion runs on any response, since an alert has no answer to report.
  platform_.ui().beginAlertSheet(
      *window, AlertContent{std::string(texts::pageDialogTitle), message, {}},
      [completion = std::move(completion)](ModalResponse) { completion(); });
}

void TavorinDelegate::webViewRunJavaScriptConfirmPanel(const std::string& message,
                                                       std::function<void(bool)> completion) {
  if (!window) {
    completion(false);
    return;
  }
  platform_.ui().beginAlertSheet(
      *window,
      AlertContent{std::string(texts::pageDialogTitle), message,
                {std::string(texts::confirmButton), std::string(texts::cancelButton)}},
      [completion = std::move(completion)](ModalResponse response) {
        // The modal response is mapped to the page's true or false answer.
        completion(confirmationAnswer(response));
      });
}

void TavorinDelegate::webViewRunOpenPanel(
    const OpenPanelParameters& parameters,
    std::function<void(std::optional<std::vector<std::string>>)> completion) {
  if (!window) {
    completion(std::nullopt);
    return;
  }
  OpenPanelOptions panel;
  panel.canChooseDirectories = false;  // also when the input asks for folders
  panel.allowsMultipleSelection = parameters.allowsMultipleSelection;
  platform_.ui().beginOpenPanelSheet(
      *window, panel,
      [completion = std::move(completion)](ModalResponse response,
                                           std::vector<std::string> chosen) {
        // Only OK hands over the chosen paths; any other response reports no selection.
        if (response == modalResponseOK) {
          completion(std::move(chosen));
        } else {
          completion(std::nullopt);
        }
      });
}

void TavorinDelegate::webViewNavigationActionDidBecomeDownload(const NavigationAction& /*action*/,
                                                               Download& download) {
  // Makes this delegate receive the download's destination request below.
  download.setDelegate(*this);
}

void TavorinDelegate::downloadDecideDestination(
    Download& /*download*/, const std::string& suggestedFilename,
    std::function<void(std::optional<std::string>)> completion) {
  if (!window) {
    completion(std::nullopt);
    return;
  }
  // Only the last path component of the suggested name is offered, so the page cannot pick a
  // directory through it.
  platform_.ui().beginSavePanelSheet(
      *window, SavePanelOptions{lastPathComponent(suggestedFilename)},
      [completion = std::move(completion)](ModalResponse response,
                                           std::optional<std::string> chosen) {
        // OK without a chosen path is treated like cancelling.
        if (response == modalResponseOK && chosen) {
          completion(std::move(chosen));
        } else {
          completion(std::nullopt);
        }
      });
}

void TavorinDelegate::userContentControllerDidReceive(const PageMessage& message) {
  // Messages from any other origin, or arriving with no window, are dropped without an answer.
  if (!isTrustedPageMessage(message, trustedOrigin()) || !window) {
    return;
  }
  OpenPanelOptions chooser;
  chooser.canChooseDirectories = false;
  chooser.canChooseFiles = true;
  chooser.allowsMultipleSelection = false;
  chooser.title = std::string(texts::programChooserTitle);
  platform_.ui().beginOpenPanelSheet(
      *window, chooser, [this](ModalResponse response, const std::vector<std::string>& chosen) {
        programSelected(response, chosen);
      });
}

void TavorinDelegate::programSelected(ModalResponse response,
                                      const std::vector<std::string>& chosenPaths) {
  // Only the first path is used; the chooser allows just one.
  if (response != modalResponseOK || chosenPaths.empty()) {
    return;
  }
  const std::optional<std::string> json = programSelectedJson(chosenPaths.front());
  // When no JSON can be built or the web view is gone, the page is not told.
  if (!json || !web) {
    return;
  }
  web->evaluateJavaScript(programSelectedScript(*json));
}

}  // namespace tavorin::shell
