#pragma once

#include <cstdint>

#include "mls/codec/codec.h"

namespace mls {

enum class PskType : std::uint8_t { external = 1, resumption = 2 };
enum class ResumptionPskUsage : std::uint8_t { application = 1, reinit = 2, branch = 3 };

// PreSharedKeyID (RFC 9420 section 8.4). `psk_id` belongs to external PSKs;
// `usage`, `psk_group_id` and `psk_epoch` to resumption PSKs. Decoding leaves
// the fields of the other type at their defaults.
struct PreSharedKeyID {
  PskType psk_type = PskType::external;
  Bytes psk_id;
  ResumptionPskUsage usage = ResumptionPskUsage::application;
  Bytes psk_group_id;
  std::uint64_t psk_epoch = 0;
  Bytes psk_nonce;
  bool operator==(const PreSharedKeyID&) const = default;
};

void write(codec::Writer& w, const PreSharedKeyID& id);
bool read(codec::Reader& r, PreSharedKeyID& id);
Bytes encode(const PreSharedKeyID& id);
Result<PreSharedKeyID> decode_pre_shared_key_id(BytesView data);

}  // namespace mls
