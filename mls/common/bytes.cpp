/*
 * Converts between byte buffers and hexadecimal text, two characters per byte with the high nibble
 * first.
 */
#include "mls/common/bytes.h"

#include <string>

namespace mls {

namespace {
// Accepts either letter case; -1 marks any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

Bytes from_hex(std::string_view hex, bool* ok) {
  Bytes out;
  // An odd length cannot form whole bytes, so it fails with an empty buffer.
  if (hex.size() % 2 != 0) {
    if (ok) *ok = false;
    return out;
  }
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_value(hex[i]);
    int lo = hex_value(hex[i + 1]);
    // One bad digit anywhere discards the bytes decoded so far, so "1f0g" gives nothing rather
    // than {31}.
    if (hi < 0 || lo < 0) {
      if (ok) *ok = false;
      return {};
    }
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  if (ok) *ok = true;
  return out;
}

std::string to_hex(BytesView data) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    // Writes lowercase only, so text that from_hex read as "AB" comes back as "ab".
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0f]);
  }
  return out;
}

}  // namespace mls
