#pragma once

#include <cstdint>
#include <vector>

#include "mls/codec/codec.h"

namespace mls {

// Extension types this implementation understands (RFC 9420 section 17.3).
inline constexpr std::uint16_t kExtensionApplicationId = 1;
inline constexpr std::uint16_t kExtensionRatchetTree = 2;
inline constexpr std::uint16_t kExtensionRequiredCapabilities = 3;
inline constexpr std::uint16_t kExtensionExternalPub = 4;
inline constexpr std::uint16_t kExtensionExternalSenders = 5;
inline constexpr std::uint16_t kExtensionLastResort = 10;

// Extension (RFC 9420 section 13): unknown types are kept as they came.
struct Extension {
  std::uint16_t extension_type = 0;
  Bytes extension_data;
  bool operator==(const Extension&) const = default;
};

using Extensions = std::vector<Extension>;

void write(codec::Writer& w, const Extension& ext);
bool read(codec::Reader& r, Extension& ext);
void write(codec::Writer& w, const Extensions& exts);
bool read(codec::Reader& r, Extensions& exts);

// The first extension of `type`, or null.
const Extension* find_extension(const Extensions& exts, std::uint16_t type);

}  // namespace mls
