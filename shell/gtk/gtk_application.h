#pragma once
// The application object on GTK: the event loop, the application menu (a menu
// bar at the top of the window), the termination sequence and quit requests
// from other processes (SIGTERM).

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "shell/core/platform/application.h"

namespace tavorin::shell::gtk {

class GtkApp final : public Application {
 public:
  // `aboutVersion` is shown in the About panel; `icon` may be null.
  GtkApp(std::string aboutVersion, GdkPixbuf* icon);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  // Runs right before the process ends on a granted quit.
  void setBeforeExit(std::function<void()> beforeExit) { beforeExit_ = std::move(beforeExit); }
  // SIGTERM enters the termination sequence, as a quit request from another
  // process or from the system does on other platforms.
  void handleTerminateSignal();

  void setDelegate(ApplicationDelegate& delegate) override { delegate_ = &delegate; }
  void setActivationPolicyRegular() override;
  void run() override;
  void setMainMenu(const std::vector<MenuItem>& applicationMenu) override;
  void activateIgnoringOtherApps() override;
  void terminate() override;

  // For the window: the menu bar to put at its top (rebuilt when the menu
  // changes) and the closing of the window.
  void attachWindow(GtkWindow* window, GtkBox* menuSlot);
  void lastWindowClosed();
  GtkWindow* mainWindow() const { return window_; }

 private:
  void rebuildMenuBar();
  void perform(MenuAction action);
  void showAboutPanel();

  std::string aboutVersion_;
  GdkPixbuf* icon_ = nullptr;
  ApplicationDelegate* delegate_ = nullptr;
  std::vector<MenuItem> menu_;
  GtkWindow* window_ = nullptr;
  GtkBox* menuSlot_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  GtkWidget* about_ = nullptr;  // the About panel while it is shown
  std::function<void()> beforeExit_;
  guint signalSource_ = 0;
};

}  // namespace tavorin::shell::gtk
