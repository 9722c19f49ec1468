#include "mls/group/settings.h"

namespace mls::group {

Capabilities default_capabilities() {
  Capabilities caps;
  caps.versions = {1};
  caps.cipher_suites = {0x0001, 0x0002, 0x0003, 0x004D};
  caps.credentials = {1};
  return caps;
}

Settings default_settings(std::uint64_t now_seconds) {
  Settings s;
  s.leaf_capabilities = default_capabilities();
  s.leaf_lifetime = Lifetime{now_seconds >= kLifetimeBefore ? now_seconds - kLifetimeBefore : 0,
                             now_seconds + kLifetimeAfter};
  return s;
}

}  // namespace mls::group
