#pragma once
// Applications by bundle identifier on Linux: desktop entries named
// "<identifier>.desktop" in the "applications" folder of each XDG data folder.

#include <string>
#include <string_view>
#include <vector>

#include "shell/core/platform/system.h"

namespace tavorin::shell::gtk {

// The XDG data folders in their order of precedence: $XDG_DATA_HOME (or
// ~/.local/share), then each of $XDG_DATA_DIRS (or /usr/local/share and
// /usr/share). Relative entries are ignored, as the XDG rules say, and a
// folder named twice is looked at once.
std::vector<std::string> xdgDataFolders();

// The absolute paths of the installed applications that carry `identifier`:
// for each data folder in order, its "applications/<identifier>.desktop" when
// that is a usable application entry (type Application, not hidden, its
// TryExec program present).
std::vector<std::string> desktopEntryPaths(std::string_view identifier,
                                           const std::vector<std::string>& dataFolders);

// The workspace: installed applications and the user's default handlers.
class DesktopWorkspace final : public Workspace {
 public:
  std::vector<std::string> applicationPathsForBundleIdentifier(std::string_view id) override;
  // GIO's default application for the URL's scheme; a failure is not reported.
  void openUrl(const std::string& url) override;
};

}  // namespace tavorin::shell::gtk
