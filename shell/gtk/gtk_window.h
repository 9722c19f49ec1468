#pragma once
// The shell's one window: a menu bar on top and the content view below it.

#include <memory>

#include <gtk/gtk.h>

#include "shell/core/platform/ui.h"
#include "shell/gtk/gtk_application.h"

namespace tavorin::shell::gtk {

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkApp& app, const WindowStyle& style);
  ~GtkShellWindow() override;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  void setDelegate(WindowDelegate& delegate) override { delegate_ = &delegate; }
  void setTitle(const std::string& title) override;
  void setMinSize(Size size) override;
  void center() override;
  void setContentView(std::shared_ptr<View> view) override;
  Rect contentViewBounds() const override;
  void makeKeyAndOrderFront() override;

  GtkWindow* gtkWindow() const { return window_; }

 private:
  static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer data);

  GtkApp& app_;
  WindowStyle style_;
  GtkWindow* window_;
  GtkWidget* contentSlot_;
  int menuHeight_ = 0;
  WindowDelegate* delegate_ = nullptr;
  std::shared_ptr<View> content_;
};

// The GTK window behind `window`; null when it is not one of ours.
inline GtkWindow* gtkWindowOf(Window& window) {
  auto* shellWindow = dynamic_cast<GtkShellWindow*>(&window);
  return shellWindow == nullptr ? nullptr : shellWindow->gtkWindow();
}

}  // namespace tavorin::shell::gtk
