#pragma once
// The web view and its delegates. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/navigation.h"
#include "shell/core/page_bridge.h"
#include "shell/core/platform/ui.h"

namespace tavorin::shell {

struct NavigationAction {
  std::optional<std::string> requestUrl;  // the URL text the navigation would load
  // True when the page marked the navigation as a download (a link with a
  // download attribute). A platform that cannot tell reports false.
  bool shouldPerformDownload = false;
};

// The file input's parameters; only the multiple flag is used.
struct OpenPanelParameters {
  bool allowsMultipleSelection = false;
  bool allowsDirectories = false;
};

class DownloadDelegate;

class Download {
 public:
  virtual ~Download() = default;
  // The delegate is asked for the destination.
  virtual void setDelegate(DownloadDelegate& delegate) = 0;
};

class DownloadDelegate {
 public:
  virtual ~DownloadDelegate() = default;
  // `completion` takes the destination path, or none to cancel the download.
  virtual void downloadDecideDestination(
      Download& download, const std::string& suggestedFilename,
      std::function<void(std::optional<std::string>)> completion) = 0;
};

class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;
  // Decided at once, before returning.
  virtual NavigationActionPolicy webViewDecidePolicyFor(const NavigationAction& action) = 0;
  // An action answered with download has become `download`.
  virtual void webViewNavigationActionDidBecomeDownload(const NavigationAction& action,
                                                        Download& download) = 0;
};

class UiDelegate {
 public:
  virtual ~UiDelegate() = default;
  // A request for a new window. The answer is always: no web view.
  virtual void webViewCreateWebViewWith(const NavigationAction& action) = 0;
  // Each completion is called exactly once; the page waits for it.
  virtual void webViewRunJavaScriptAlertPanel(const std::string& message,
                                              std::function<void()> completion) = 0;
  virtual void webViewRunJavaScriptConfirmPanel(const std::string& message,
                                                std::function<void(bool)> completion) = 0;
  // `completion` takes the chosen file paths, or none for no selection.
  virtual void webViewRunOpenPanel(
      const OpenPanelParameters& parameters,
      std::function<void(std::optional<std::vector<std::string>>)> completion) = 0;
};

// Page messages. The platform fills in what it knows for certain about the
// sender: a message that might come from a subframe must carry
// isMainFrame = false, and the origin parts are those of the posting frame's
// document (an absent host as the empty text). The body is never read.
class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  virtual void userContentControllerDidReceive(const PageMessage& message) = 0;
};

struct ScriptMessageHandlerEntry {
  std::string name;
  ScriptMessageHandler* handler = nullptr;
};

// Nothing else is configured: no user scripts of the shell, no preferences,
// no custom user agent.
struct WebViewConfiguration {
  bool nonPersistentWebsiteDataStore = true;  // no cookies or site data outlive the run
  std::vector<ScriptMessageHandlerEntry> scriptMessageHandlers;
};

// Width-sizable (2) plus height-sizable (16).
inline constexpr unsigned followWindowSizeMask = 18;

struct UrlRequest {
  std::string url;
  int cachePolicy = 0;  // the protocol's own cache rules
  double timeoutInterval = 60.0;
};

class WebView : public View {
 public:
  virtual void setAutoresizingMask(unsigned mask) = 0;
  virtual void setNavigationDelegate(NavigationDelegate& delegate) = 0;
  virtual void setUiDelegate(UiDelegate& delegate) = 0;
  virtual void loadRequest(const UrlRequest& request) = 0;
  // Runs the script in the page's main frame; its result and errors are not read.
  virtual void evaluateJavaScript(const std::string& script) = 0;
};

}  // namespace tavorin::shell
