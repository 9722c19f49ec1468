// Start-up: the menu, the window with the Welcome view, and the branch on the
// switches.

#include "shell/core/delegate/tavorin_delegate.h"
#include "shell/core/switches.h"
#include "shell/core/texts.h"
#include "shell/core/window_title.h"

namespace tavorin::shell {

namespace {

std::vector<MenuItem> applicationMenu() {
  // Quit, with command-q, enters Application::terminate, so it is refused while preparing like any
  // other quit request.
  return {
      MenuItem{false, std::string(texts::aboutMenuItem), MenuAction::orderFrontStandardAboutPanel,
               ""},
      MenuItem{true, "", MenuAction::none, ""},
      MenuItem{false, std::string(texts::quitMenuItem), MenuAction::terminate, "q"},
  };
}

// An 820 by 760 frame at the origin; center() below moves it on screen.
constexpr WindowStyle shellWindow{Rect{0, 0, 820, 760}, true, true, true, true};
constexpr Size shellWindowMinSize{440, 520};

}  // namespace

void TavorinDelegate::applicationDidFinishLaunching() {
  Application& application = platform_.application();
  application.setMainMenu(applicationMenu());

  window = platform_.ui().makeWindow(shellWindow);
  window->setDelegate(*this);
  window->setTitle(windowTitle(platform_.bundle().infoValue(versionInfoKey)));
  window->setMinSize(shellWindowMinSize);
  window->center();

  WelcomeLayout welcomeLayout;
  welcomeLayout.title = std::string(texts::welcomeTitle);
  welcomeLayout.statusText = std::string(texts::statusAtStart);
  WelcomeView welcome = platform_.ui().makeWelcomeView(welcomeLayout);
  window->setContentView(welcome.view);
  // Kept so fail can stop the spinner and the takeover can change the status text.
  status = welcome.status;
  spinner = welcome.spinner;
  spinner->startAnimation();

  window->makeKeyAndOrderFront();
  application.activateIgnoringOtherApps();

  // The preview switch skips preparation and Setup entirely; clearing preparing lets the window
  // close and quits be granted.
  if (hasSwitch(arguments_, previewSwitch)) {
    preparing = false;
    spinner->stopAnimation();
    return;
  }
  if (hasSwitch(arguments_, installerStartSwitch)) {
    status->setStringValue(std::string(texts::statusTakingOver));
    // Takeover starts at attempt 0; resumeAfterPreviousSetup starts preparation itself once no
    // other instance is left.
    resumeAfterPreviousSetup(0);
    return;
  }
  // Preparation blocks until its script ends, so it runs on the background worker and posts its
  // result back to the main thread.
  platform_.dispatch().asyncBackground([this] { prepare(); });
}

bool TavorinDelegate::applicationShouldHandleReopen(bool /*hasVisibleWindows*/) {
  // Reopen brings back the window if one exists and reports the reopen as handled.
  if (window) {
    window->makeKeyAndOrderFront();
  }
  platform_.application().activateIgnoringOtherApps();
  return true;
}

}  // namespace tavorin::shell
