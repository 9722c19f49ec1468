#include "shell/gtk/gtk_application.h"

#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>

namespace tavorin::shell::gtk {

namespace {

struct MenuActivation {
  GtkApp* app;
  MenuAction action;
};

}  // namespace

GtkApp::GtkApp(std::string aboutVersion, GdkPixbuf* icon)
    : aboutVersion_(std::move(aboutVersion)), icon_(icon) {
  if (icon_ != nullptr) g_object_ref(icon_);
}

GtkApp::~GtkApp() {
  if (about_ != nullptr) gtk_widget_destroy(about_);
  if (signalSource_ != 0) g_source_remove(signalSource_);
  if (accelerators_ != nullptr) g_object_unref(accelerators_);
  if (icon_ != nullptr) g_object_unref(icon_);
}

void GtkApp::handleTerminateSignal() {
  if (signalSource_ != 0) return;
  signalSource_ = g_unix_signal_add(
      SIGTERM,
      [](gpointer data) -> gboolean {
        static_cast<GtkApp*>(data)->terminate();
        return G_SOURCE_CONTINUE;
      },
      this);
}

// Linux has no activation policy: every GTK window is a regular, visible
// application window. The Dock icon's counterpart is the windows' icon.
void GtkApp::setActivationPolicyRegular() {
  if (icon_ != nullptr) gtk_window_set_default_icon(icon_);
}

void GtkApp::run() {
  // The delegate hears of the launch from within the loop, as it would from
  // the platform's own loop.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkApp*>(data);
        if (self->delegate_ != nullptr) self->delegate_->applicationDidFinishLaunching();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
}

void GtkApp::setMainMenu(const std::vector<MenuItem>& applicationMenu) {
  menu_ = applicationMenu;
  rebuildMenuBar();
}

void GtkApp::activateIgnoringOtherApps() {
  if (window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_))) {
    gtk_window_present(window_);
  }
}

void GtkApp::terminate() {
  if (delegate_ == nullptr) return;
  if (delegate_->applicationShouldTerminate() != TerminateReply::now) return;
  delegate_->applicationWillTerminate();
  if (beforeExit_) beforeExit_();
  std::fflush(stdout);
  std::exit(0);
}

void GtkApp::attachWindow(GtkWindow* window, GtkBox* menuSlot) {
  window_ = window;
  menuSlot_ = menuSlot;
  if (accelerators_ == nullptr) accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accelerators_);
  rebuildMenuBar();
}

void GtkApp::lastWindowClosed() {
  if (delegate_ != nullptr && delegate_->applicationShouldTerminateAfterLastWindowClosed()) {
    terminate();
  }
}

// One menu, named after the application, as the application menu stands first
// in a macOS menu bar. The command key's counterpart is Control.
void GtkApp::rebuildMenuBar() {
  if (menuSlot_ == nullptr) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menuSlot_));
  for (GList* child = children; child != nullptr; child = child->next) {
    gtk_widget_destroy(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  if (menu_.empty()) return;

  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* top = gtk_menu_item_new_with_label("Tavorin");
  GtkWidget* submenu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators_);
  for (const MenuItem& item : menu_) {
    if (item.separator) {
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
    if (item.keyEquivalent.size() == 1) {
      gtk_widget_add_accelerator(entry, "activate", accelerators_,
                                 gdk_unicode_to_keyval(static_cast<guint32>(item.keyEquivalent[0])),
                                 GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
    }
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* activation = static_cast<MenuActivation*>(data);
          activation->app->perform(activation->action);
        }),
        new MenuActivation{this, item.action},
        [](gpointer data, GClosure*) { delete static_cast<MenuActivation*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(submenu), entry);
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  gtk_box_pack_start(menuSlot_, bar, TRUE, TRUE, 0);
  gtk_widget_show_all(bar);
}

void GtkApp::perform(MenuAction action) {
  switch (action) {
    case MenuAction::orderFrontStandardAboutPanel:
      showAboutPanel();
      break;
    case MenuAction::terminate:
      terminate();
      break;
    case MenuAction::none:
      break;
  }
}

// GTK's standard About dialog with what the bundle tells. Not modal, as the
// standard About panel is not: it must not keep the user from closing the
// window or quitting, and the quit key works from it as from the window. One
// at a time; asking again brings it to the front.
void GtkApp::showAboutPanel() {
  if (about_ == nullptr) {
    GtkWidget* about = gtk_about_dialog_new();
    g_object_set(about, "program-name", "Tavorin", "version",
                 aboutVersion_.empty() ? nullptr : aboutVersion_.c_str(), "logo", icon_,
                 nullptr);
    gtk_window_set_transient_for(GTK_WINDOW(about), window_);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
    if (accelerators_ != nullptr) gtk_window_add_accel_group(GTK_WINDOW(about), accelerators_);
    g_signal_connect_swapped(about, "response", G_CALLBACK(gtk_widget_destroy), about);
    g_signal_connect(about, "destroy", G_CALLBACK(gtk_widget_destroyed), &about_);
    about_ = about;
  }
  gtk_window_present(GTK_WINDOW(about_));
}

}  // namespace tavorin::shell::gtk
