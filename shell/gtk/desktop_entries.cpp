/*
 * Finds an application's desktop entries by identifier and opens URLs with their default handlers
 * through GIO. xdgDataFolders builds an ordered, de-duplicated list of absolute data folders, the
 * user's own first. desktopEntryPaths then checks "applications/<identifier>.desktop" in each
 * folder and keeps the regular files that GIO loads and that are not hidden. DesktopWorkspace
 * joins the two and builds the folder list anew for each lookup.
 */
#include "shell/gtk/desktop_entries.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>

namespace tavorin::shell::gtk {

namespace {

bool isUsableApplicationEntry(const std::string& path) {
  // GIO refuses entries that are not applications or whose TryExec program is
  // missing; a hidden entry stands for an uninstalled application.
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (info == nullptr) {
    return false;
  }
  // Only the hidden flag is checked here; entries GIO refuses to load already returned false
  // above.
  const bool usable = g_desktop_app_info_get_is_hidden(info) == FALSE;
  g_object_unref(info);
  return usable;
}

}  // namespace

std::vector<std::string> xdgDataFolders() {
  std::vector<std::string> folders;
  const auto add = [&folders](const char* folder) {
    if (folder == nullptr || !g_path_is_absolute(folder)) {
      return;
    }
    std::string text(folder);
    // Trailing slashes go, so "/usr/share/" and "/usr/share" count as one folder; the size check
    // keeps "/" itself intact.
    while (text.size() > 1 && text.back() == '/') {
      text.pop_back();
    }
    // The first occurrence wins, which keeps the precedence order.
    if (std::find(folders.begin(), folders.end(), text) == folders.end()) {
      folders.push_back(std::move(text));
    }
  };
  add(g_get_user_data_dir());
  for (const gchar* const* folder = g_get_system_data_dirs(); *folder != nullptr; ++folder) {
    add(*folder);
  }
  return folders;
}

std::vector<std::string> desktopEntryPaths(std::string_view identifier,
                                           const std::vector<std::string>& dataFolders) {
  std::vector<std::string> paths;
  // An identifier with a folder separator would look outside "applications".
  if (identifier.empty() || identifier.find('/') != std::string_view::npos) {
    return paths;
  }
  const std::string fileName = std::string(identifier) + ".desktop";
  for (const std::string& folder : dataFolders) {
    // For example, folder "/usr/share" and identifier "org.x" give
    // "/usr/share/applications/org.x.desktop".
    gchar* path = g_build_filename(folder.c_str(), "applications", fileName.c_str(), nullptr);
    // The cheap file test skips folders and missing files before GIO parses anything; a symlink to
    // a regular file passes.
    if (g_file_test(path, G_FILE_TEST_IS_REGULAR) && isUsableApplicationEntry(path)) {
      paths.emplace_back(path);
    }
    g_free(path);
  }
  return paths;
}

std::vector<std::string> DesktopWorkspace::applicationPathsForBundleIdentifier(
    std::string_view id) {
  return desktopEntryPaths(id, xdgDataFolders());
}

void DesktopWorkspace::openUrl(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    g_clear_error(&error);
  }
}

}  // namespace tavorin::shell::gtk
