/*
 * Builds the GTK platform: the display-free services exist from construction, while startGui
 * initialises GTK and then creates the dispatch, the application, the UI and the instance
 * registry. The registry entry made there is removed through the application's before-exit hook.
 */
#include "shell/gtk/gtk_platform.h"

#include <cstdio>

#include "shell/core/takeover.h"
#include "shell/core/window_title.h"

namespace tavorin::shell::gtk {

namespace {

constexpr int appIconSize = 256;

}  // namespace

std::string HomeFolder::homeDirectoryForCurrentUser() { return g_get_home_dir(); }

void ProcessStandardOutput::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushing each write lets a process reading this output through a pipe see the text at once.
  std::fflush(stdout);
}

GtkPlatform::GtkPlatform(BundleInfo bundle) : bundle_(std::move(bundle)) {}

Dispatch& GtkPlatform::dispatch() {
  // Created on first use, so it can be used before startGui, and startGui can make sure it exists.
  if (!dispatch_) dispatch_ = std::make_unique<GlibDispatch>();
  return *dispatch_;
}

bool GtkPlatform::startGui(int& argc, char**& argv) {
  // Windows are grouped under the bundle identifier, as desktop entries expect.
  g_set_prgname(std::string(ownBundleIdentifier).c_str());
  g_set_application_name("Tavorin");
  if (!gtk_init_check(&argc, &argv)) {
    return false;
  }
  dispatch();

  const std::string resources = bundle_.resourceFolder().value_or("");
  const InfoValue version = bundle_.infoValue(versionInfoKey);
  const auto* versionText = std::get_if<std::string>(&version);
  GdkPixbuf* icon = loadBundleImage(resources, "AppIcon", appIconSize);
  app_ = std::make_unique<GtkApp>(versionText == nullptr ? "" : *versionText, icon);
  // GtkApp holds its own reference, so the loader's is released here.
  if (icon != nullptr) g_object_unref(icon);
  ui_ = std::make_unique<GtkUi>(*app_, resources);

  app_->handleTerminateSignal();
  registry_ = std::make_unique<InstanceRegistry>(defaultRegistryFolder(ownBundleIdentifier));
  registry_->registerSelf();
  app_->setBeforeExit([this] { registry_->unregisterSelf(); });
  return true;
}

}  // namespace tavorin::shell::gtk
