#pragma once
// URLs taken apart as written: nothing lower-cased, no default port filled in,
// absent parts absent. Origins are formed as the web engine forms them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavorin::shell {

struct Url {
  std::string absoluteString;         // the whole text, unchanged
  std::optional<std::string> scheme;  // without the colon
  std::optional<std::string> host;    // absent without an authority (blob:, about:)
  std::optional<std::uint16_t> port;  // only when written
};

// Scheme, host and port of a URL: what the trust decisions compare.
struct Origin {
  std::optional<std::string> scheme;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;

  friend bool operator==(const Origin&, const Origin&) = default;
};

// Parses an RFC 3986 URI reference. Refuses texts that are not one (spaces,
// control characters, ...) and ports beyond 65535.
std::optional<Url> parseUrl(std::string_view text);

// The origin as the web engine forms it: the engine drops a scheme's default
// port (80 for http, 443 for https) from every URL it reports, so a written
// default port counts as no port. Schemes and hosts stay as written.
Origin webOrigin(Origin origin);
Origin originOf(const Url& url);

}  // namespace tavorin::shell
