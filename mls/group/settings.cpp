#include "mls/group/settings.h"

#include "mls/keypackage/build.h"

namespace mls::group {

Settings default_settings(std::uint64_t now_seconds) {
  Settings s;
  // The creator's leaf announces what this device's KeyPackages announce.
  s.leaf_capabilities = keypackage::our_capabilities(false);
  s.leaf_lifetime = keypackage::our_lifetime(now_seconds);
  return s;
}

}  // namespace mls::group
