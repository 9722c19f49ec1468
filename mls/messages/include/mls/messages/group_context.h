/*
 * Declares the group state summary carried through the protocol, with stream and whole-buffer
 * codecs. Its protocol version constant is also the default version of KeyPackage and
 * ReInitProposal.
 */
#pragma once

#include <cstdint>

#include "mls/codec/codec.h"
#include "mls/messages/extension.h"

namespace mls {

inline constexpr std::uint16_t kProtocolVersionMls10 = 1;

// GroupContext (RFC 9420 section 8.1).
struct GroupContext {
  std::uint16_t version = kProtocolVersionMls10;
  std::uint16_t cipher_suite = 0x0001;
  Bytes group_id;
  std::uint64_t epoch = 0;
  Bytes tree_hash;
  Bytes confirmed_transcript_hash;
  Extensions extensions;
  bool operator==(const GroupContext&) const = default;
};

void write(codec::Writer& w, const GroupContext& gc);
bool read(codec::Reader& r, GroupContext& gc);
Bytes encode(const GroupContext& gc);
Result<GroupContext> decode_group_context(BytesView data);

}  // namespace mls
