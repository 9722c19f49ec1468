#pragma once
// What the GTK views share: every view the shell hands around wraps one widget,
// which it keeps alive while the shell holds the view.

#include <gtk/gtk.h>

#include "shell/core/platform/ui.h"

namespace tavorin::shell::gtk {

class WidgetView {
 public:
  explicit WidgetView(GtkWidget* widget) : widget_(GTK_WIDGET(g_object_ref_sink(widget))) {}
  virtual ~WidgetView() { g_object_unref(widget_); }
  WidgetView(const WidgetView&) = delete;
  WidgetView& operator=(const WidgetView&) = delete;
  GtkWidget* widget() const { return widget_; }

 private:
  GtkWidget* widget_;
};

// The widget behind a view of ours; null for anything else.
inline GtkWidget* widgetOf(View& view) {
  auto* holder = dynamic_cast<WidgetView*>(&view);
  return holder == nullptr ? nullptr : holder->widget();
}

// Gives `widget` its own style sheet.
void applyCss(GtkWidget* widget, const char* css);

}  // namespace tavorin::shell::gtk
