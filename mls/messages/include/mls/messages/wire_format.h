/*
 * Maps the two-byte wire format field onto a typed enumeration, with a writer and a reader; the
 * reader accepts only the known values.
 */
#pragma once

#include <cstdint>

#include "mls/codec/codec.h"

namespace mls {

// WireFormat (RFC 9420 section 6); unknown values are refused when decoding.
enum class WireFormat : std::uint16_t {
  mls_public_message = 1,
  mls_private_message = 2,
  mls_welcome = 3,
  mls_group_info = 4,
  mls_key_package = 5,
};

inline void write(codec::Writer& w, WireFormat wire_format) { w.u16(static_cast<std::uint16_t>(wire_format)); }

inline bool read(codec::Reader& r, WireFormat& wire_format) {
  std::uint16_t raw = 0;
  if (!r.u16(raw)) return false;
  // The range check works because the known values are contiguous, so a raw 0 or 6 fails with
  // unknown_value.
  if (raw < static_cast<std::uint16_t>(WireFormat::mls_public_message) ||
      raw > static_cast<std::uint16_t>(WireFormat::mls_key_package)) {
    return r.fail(DecodeReason::unknown_value);
  }
  wire_format = static_cast<WireFormat>(raw);
  return true;
}

}  // namespace mls
