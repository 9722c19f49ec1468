#pragma once

#include <cstdint>

#include "mls/codec/codec.h"
#include "mls/tree/tree_math.h"

namespace mls {

enum class SenderType : std::uint8_t { member = 1, external = 2, new_member_proposal = 3, new_member_commit = 4 };

// Sender (RFC 9420 section 6). `leaf_index` is on the wire for members only
// and `sender_index` (into external_senders) for external senders only.
struct Sender {
  SenderType sender_type = SenderType::member;
  tree::LeafIndex leaf_index;
  std::uint32_t sender_index = 0;

  static Sender member(tree::LeafIndex leaf) { return Sender{SenderType::member, leaf, 0}; }
  static Sender external(std::uint32_t index) { return Sender{SenderType::external, tree::LeafIndex{}, index}; }
  static Sender of_type(SenderType type) { return Sender{type, tree::LeafIndex{}, 0}; }
  bool operator==(const Sender&) const = default;
};

void write(codec::Writer& w, const Sender& sender);
bool read(codec::Reader& r, Sender& sender);

}  // namespace mls
