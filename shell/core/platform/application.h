#pragma once
// The application object, its menu and its delegate callbacks. Main thread only.

#include <string>
#include <vector>

namespace tavorin::shell {

enum class TerminateReply { cancel = 0, now = 1 };

// Called by the platform on the main thread.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() = 0;
  virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) = 0;
  virtual TerminateReply applicationShouldTerminate() = 0;
  virtual bool applicationShouldTerminateAfterLastWindowClosed() = 0;
  virtual void applicationWillTerminate() = 0;
};

enum class MenuAction {
  none,
  orderFrontStandardAboutPanel,  // the platform's standard About panel
  terminate,                     // Application::terminate
};

struct MenuItem {
  bool separator = false;
  std::string title;
  MenuAction action = MenuAction::none;
  std::string keyEquivalent;  // with the command key; empty for none

  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};

class Application {
 public:
  virtual ~Application() = default;

  // The application refers to its delegate without owning it.
  virtual void setDelegate(ApplicationDelegate& delegate) = 0;
  // A Dock icon and a menu bar.
  virtual void setActivationPolicyRegular() = 0;
  // The event loop; calls applicationDidFinishLaunching first. Returns only
  // if the loop ever ends.
  virtual void run() = 0;
  // The menu bar holds exactly one menu, the application menu, with these items.
  virtual void setMainMenu(const std::vector<MenuItem>& applicationMenu) = 0;
  virtual void activateIgnoringOtherApps() = 0;

  // The termination sequence, also entered by the quit menu item, the closing
  // of the last window and quit requests from elsewhere: asks
  // applicationShouldTerminate; on `now` calls applicationWillTerminate and
  // ends the process without returning; on `cancel` returns and nothing more
  // happens.
  virtual void terminate() = 0;
};

}  // namespace tavorin::shell
