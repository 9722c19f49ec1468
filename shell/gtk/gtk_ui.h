#pragma once
// The window, the Welcome view, alerts and panels on GTK.

#include <gtk/gtk.h>

#include "shell/core/platform/ui.h"
#include "shell/gtk/gtk_application.h"

namespace tavorin::shell::gtk {

class GtkUi final : public Ui {
 public:
  // `resources` is the bundle's resource folder, where images are looked for;
  // empty when there is none.
  GtkUi(GtkApp& app, std::string resources) : app_(app), resources_(std::move(resources)) {}

  std::unique_ptr<Window> makeWindow(const WindowStyle& details) override;
  WelcomeView makeWelcomeView(const WelcomeLayout& details) override;
  std::shared_ptr<WebView> makeWebView(const WebViewConfiguration& configuration,
                                       Rect frame) override;

  ModalResponse runModalAlert(const AlertContent& alert) override;
  void beginAlertSheet(Window& window, const AlertContent& alert,
                       SheetCompletion completion) override;
  void beginOpenPanelSheet(Window& window, const OpenPanelOptions& panel,
                           OpenPanelCompletion completion) override;
  void beginSavePanelSheet(Window& window, const SavePanelOptions& panel,
                           SavePanelCompletion completion) override;

 private:
  GtkApp& app_;
  std::string resources_;
};

// The bundle image `name` ("<name>.png" or "<name>.svg" in `resources`) at
// `size` pixels, or null.
GdkPixbuf* loadBundleImage(const std::string& resources, const std::string& name, int size);

}  // namespace tavorin::shell::gtk
