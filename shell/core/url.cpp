/*
 * Takes a URL apart with uriparser, copying each part exactly as written into a Url, and refuses
 * the text when it cannot be parsed or its port does not fit 16 bits. webOrigin and originOf then
 * form origins for comparison by dropping a port that is the default for http or https.
 */
#include "shell/core/url.h"

#include <uriparser/Uri.h>

#include <charconv>

namespace tavorin::shell {

namespace {

// A null first pointer means uriparser found no such part, and it stays absent. A part that is
// present but empty has a non-null range and gives an empty string.
std::optional<std::string> partText(const UriTextRangeA& range) {
  if (range.first == nullptr) {
    return std::nullopt;
  }
  return std::string(range.first, range.afterLast);
}

// An empty port ("http://h:/") counts as no port, like a port never written.
bool readPort(const UriTextRangeA& range, std::optional<std::uint16_t>& port) {
  if (range.first == nullptr || range.first == range.afterLast) {
    port.reset();
    return true;
  }
  std::uint16_t value = 0;
  // from_chars into a uint16_t fails with result_out_of_range for "70000". The end check refuses
  // any text left after the digits.
  const auto [end, error] = std::from_chars(range.first, range.afterLast, value);
  if (error != std::errc{} || end != range.afterLast) {
    return false;
  }
  port = value;
  return true;
}

}  // namespace

std::optional<Url> parseUrl(std::string_view text) {
  UriUriA parsed{};
  const char* errorPos = nullptr;
  // uriparser refuses a null range; an empty view may have a null data().
  const char* first = text.empty() ? "" : text.data();
  if (uriParseSingleUriExA(&parsed, first, first + text.size(), &errorPos) != URI_SUCCESS) {
    return std::nullopt;
  }
  Url url;
  url.absoluteString = std::string(text);
  url.scheme = partText(parsed.scheme);
  url.host = partText(parsed.hostText);
  // All parts are copied out of the parsed structure before uriFreeUriMembersA releases it. A bad
  // port is refused only after that release, so nothing is left allocated.
  const bool portReadable = readPort(parsed.portText, url.port);
  uriFreeUriMembersA(&parsed);
  if (!portReadable) {
    return std::nullopt;
  }
  return url;
}

Origin webOrigin(Origin origin) {
  const bool defaultPort = (origin.scheme == "http" && origin.port == 80) ||
                           (origin.scheme == "https" && origin.port == 443);
  if (defaultPort) {
    origin.port.reset();
  }
  return origin;
}

Origin originOf(const Url& url) { return webOrigin(Origin{url.scheme, url.host, url.port}); }

}  // namespace tavorin::shell
