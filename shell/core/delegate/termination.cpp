// How the shell ends: the Failure alert, the Quit refusal while preparing, and
// detaching from the Setup application on the way out.

#include "shell/core/delegate/tavorin_delegate.h"
#include "shell/core/texts.h"

namespace tavorin::shell {

void TavorinDelegate::fail(std::string_view message) {
  // Cleared first, so that the quit below is granted.
  preparing = false;
  if (spinner) {
    spinner->stopAnimation();
  }
  platform_.ui().runModalAlert(AlertContent{std::string(texts::failureTitle), std::string(message),
                                         {std::string(texts::failureButton)}});
  platform_.application().terminate();
}

TerminateReply TavorinDelegate::applicationShouldTerminate() {
  if (!preparing) {
    return TerminateReply::now;
  }
  // Decided before the alert: a request made while preparing stays refused
  // even if preparation ends while the alert is open.
  platform_.ui().runModalAlert(
      AlertContent{std::string(texts::quitRefusedTitle), std::string(texts::quitRefusedText), {}});
  return TerminateReply::cancel;
}

bool TavorinDelegate::windowShouldClose() { return !preparing; }

bool TavorinDelegate::applicationShouldTerminateAfterLastWindowClosed() { return true; }

void TavorinDelegate::applicationWillTerminate() {
  // Set before the Setup application is asked to end, so that its end shows
  // no Failure alert.
  quitting = true;
  if (setupPipe) {
    setupPipe->setReadabilityHandler(nullptr);
  }
  if (setup && setup->isRunning()) {
    setup->terminate();
  }
}

}  // namespace tavorin::shell
