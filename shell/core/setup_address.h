#pragma once
// The Setup address line: "TAVORIN_SETUP_URL=" and an http URL on 127.0.0.1.

#include <optional>
#include <string_view>

#include "shell/core/url.h"

namespace tavorin::shell {

inline constexpr std::string_view setupAddressKey = "TAVORIN_SETUP_URL=";
inline constexpr std::string_view setupAddressScheme = "http";
inline constexpr std::string_view setupAddressHost = "127.0.0.1";

// The accepted URL of one output line (without its LF), or none. The key must
// open the line; the rest, unchanged, must be a URL whose scheme is exactly
// "http" and whose host is exactly "127.0.0.1". Port, path and user are free.
std::optional<Url> parseSetupAddress(std::string_view line);

}  // namespace tavorin::shell
