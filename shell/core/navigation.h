#pragma once
// The Navigation policy: the web view stays on the Trusted local origin.

#include <optional>
#include <string_view>

#include "shell/core/url.h"

namespace tavorin::shell {

// The web engine's navigation action policy values.
enum class NavigationActionPolicy { cancel = 0, allow = 1, download = 2 };

struct NavigationDecision {
  NavigationActionPolicy policy = NavigationActionPolicy::cancel;
  bool openInBrowser = false;  // only with cancel: hand the URL to the default browser

  friend bool operator==(const NavigationDecision&, const NavigationDecision&) = default;
};

inline constexpr std::string_view browserScheme = "https";
inline constexpr std::string_view blobPrefixHead = "blob:http://127.0.0.1:";
inline constexpr std::string_view blobPrefixTail = "/";

// Same origin (scheme, host, port; absent equals only absent; a written
// default port counts as absent, see webOrigin): allow, or download when
// asked. A download from a blob URL the origin's page made: download. https:
// cancel and open in the browser. Anything else: cancel.
NavigationDecision decideNavigation(const std::optional<Url>& request, bool asksForDownload,
                                    const std::optional<Origin>& trustedOrigin);

// A new-window request never gets a web view; only an https address is handed
// to the default browser.
bool newWindowOpensInBrowser(const std::optional<Url>& request);

}  // namespace tavorin::shell
