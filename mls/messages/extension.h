#pragma once

#include <cstdint>
#include <vector>

#include "mls/codec/codec.h"

namespace mls {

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

}  // namespace mls
