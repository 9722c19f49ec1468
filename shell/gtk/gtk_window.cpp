/*
 * Builds the shell's toplevel GTK window as a vertical column: a menu slot that the app fills, and
 * below it a content slot that holds one shell view at a time. The default size adds the menu
 * bar's measured height to the asked content size. A close request asks the delegate first, then
 * hides the window and tells the app. The GTK window is destroyed only when this object is.
 */
#include "shell/gtk/gtk_window.h"

#include <cmath>

#include "shell/gtk/gtk_ui.h"
#include "shell/gtk/gtk_views.h"

namespace tavorin::shell::gtk {

namespace {

// Rounds to the nearest whole pixel, halves away from zero, taking one point as one pixel.
int pixels(double points) { return static_cast<int>(std::lround(points)); }

}  // namespace

GtkShellWindow::GtkShellWindow(GtkApp& app, const WindowStyle& style)
    : app_(app), style_(style), window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
  gtk_window_set_decorated(window_, style.titled);
  gtk_window_set_deletable(window_, style.closable);
  gtk_window_set_resizable(window_, style.resizable);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShellWindow::onDeleteEvent), this);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menuSlot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  contentSlot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), menuSlot, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), contentSlot_, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  // The app fills the menu slot here, so it must come before the slot is measured below.
  app_.attachWindow(window_, GTK_BOX(menuSlot));

  // The content area gets the asked size; the menu bar comes on top of it.
  gtk_widget_show_all(menuSlot);
  // The natural height of the filled slot; for an 800×600 content rect and a 30-pixel menu bar the
  // default size is 800×630.
  gtk_widget_get_preferred_height(menuSlot, nullptr, &menuHeight_);
  gtk_window_set_default_size(window_, pixels(style.contentRect.width),
                              pixels(style.contentRect.height) + menuHeight_);
}

GtkShellWindow::~GtkShellWindow() { gtk_widget_destroy(GTK_WIDGET(window_)); }

void GtkShellWindow::setTitle(const std::string& title) {
  gtk_window_set_title(window_, title.c_str());
}

// Geometry hints on the window itself, so this minimum covers the whole window, menu bar included.
void GtkShellWindow::setMinSize(Size size) {
  GdkGeometry geometry{};
  geometry.min_width = pixels(size.width);
  geometry.min_height = pixels(size.height);
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

// Only sets where GTK places the window when it is next shown, so it takes effect once
// makeKeyAndOrderFront shows it.
void GtkShellWindow::center() { gtk_window_set_position(window_, GTK_WIN_POS_CENTER); }

void GtkShellWindow::setContentView(std::shared_ptr<View> view) {
  if (content_) {
    if (GtkWidget* old = widgetOf(*content_)) {
      // The view keeps its own reference, so the widget outlives its removal.
      gtk_container_remove(GTK_CONTAINER(contentSlot_), old);
    }
  }
  // Holding the shared view here keeps its widget's reference alive while it is packed.
  content_ = std::move(view);
  if (content_) {
    if (GtkWidget* widget = widgetOf(*content_)) {
      // Packed to expand and fill, so the view takes the whole content area.
      gtk_box_pack_start(GTK_BOX(contentSlot_), widget, TRUE, TRUE, 0);
      gtk_widget_show_all(widget);
    }
  }
}

Rect GtkShellWindow::contentViewBounds() const {
  GtkAllocation allocation{};
  gtk_widget_get_allocation(contentSlot_, &allocation);
  // Before realization or a real allocation GTK reports a 1×1 size, so the style's asked content
  // size is given instead.
  if (!gtk_widget_get_realized(contentSlot_) || allocation.width <= 1) {
    return Rect{0, 0, style_.contentRect.width, style_.contentRect.height};
  }
  return Rect{0, 0, static_cast<double>(allocation.width), static_cast<double>(allocation.height)};
}

void GtkShellWindow::makeKeyAndOrderFront() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

gboolean GtkShellWindow::onDeleteEvent(GtkWidget* /*widget*/, GdkEvent* /*event*/,
                                       gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // Returning TRUE stops GTK's default handler from destroying the window.
  if (self->delegate_ != nullptr && !self->delegate_->windowShouldClose()) {
    return TRUE;
  }
  // Hidden rather than destroyed: the shell keeps its window to the end.
  gtk_widget_hide(GTK_WIDGET(self->window_));
  self->app_.lastWindowClosed();
  return TRUE;
}

// The window gets the app by reference, so the app must outlive it.
std::unique_ptr<Window> GtkUi::makeWindow(const WindowStyle& details) {
  return std::make_unique<GtkShellWindow>(app_, details);
}

}  // namespace tavorin::shell::gtk
