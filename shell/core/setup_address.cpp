/*
 * Accepts a line only when the key prefixes it and the parsed remainder has exactly the expected
 * scheme and host; any other line gives none.
 */
#include "shell/core/setup_address.h"

namespace tavorin::shell {

std::optional<Url> parseSetupAddress(std::string_view line) {
  if (!line.starts_with(setupAddressKey)) {
    return std::nullopt;
  }
  auto url = parseUrl(line.substr(setupAddressKey.size()));
  if (!url || url->scheme != setupAddressScheme || url->host != setupAddressHost) {
    return std::nullopt;
  }
  return url;
}

}  // namespace tavorin::shell
