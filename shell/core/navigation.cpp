#include "shell/core/navigation.h"

#include <string>

#include "shell/core/machine_number.h"

namespace tavorin::shell {

namespace {

bool isBrowserUrl(const Url& url) { return url.scheme == browserScheme; }

// Blob URLs carry their creator's origin inside the path, so they are matched
// by prefix; the prefix ends with "/" so that port 8765 does not match 87650.
bool isOwnBlob(const Url& request, const Origin& trusted) {
  if (!trusted.port) {
    return false;
  }
  std::string prefix(blobPrefixHead);
  prefix += integerText(*trusted.port);
  prefix += blobPrefixTail;
  return request.absoluteString.starts_with(prefix);
}

}  // namespace

NavigationDecision decideNavigation(const std::optional<Url>& request, bool asksForDownload,
                                    const std::optional<Origin>& trustedOrigin) {
  if (!request) {
    return {};
  }
  if (trustedOrigin) {
    // Both sides as the web engine forms them: the engine reports a page on
    // http://127.0.0.1:80/ as http://127.0.0.1/.
    const Origin trusted = webOrigin(*trustedOrigin);
    if (originOf(*request) == trusted) {
      return {asksForDownload ? NavigationActionPolicy::download : NavigationActionPolicy::allow,
              false};
    }
    if (asksForDownload && isOwnBlob(*request, trusted)) {
      return {NavigationActionPolicy::download, false};
    }
  }
  if (isBrowserUrl(*request)) {
    return {NavigationActionPolicy::cancel, true};
  }
  return {};
}

bool newWindowOpensInBrowser(const std::optional<Url>& request) {
  return request && isBrowserUrl(*request);
}

}  // namespace tavorin::shell
