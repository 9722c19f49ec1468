#pragma once

// The leaves of one tree record, kept by a caller that loads group after
// group for messages (load_group_for_messages): a sender's messages within
// one epoch all carry the same tree record, and walking it to find its
// leaves costs a pass over every node. The leaves are kept as places in the
// decoded record, not as views, since each load decodes its record anew,
// and against the exact text the record arrived in (Store::put_encoded),
// compared byte by byte: a record that differs in any byte is walked again.
// All of it is public: the tree's leaves hold no secret.
//
// Cost: the text (about 4/3 of the record) and 32 bytes per non-blank leaf
// stay in memory between loads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/treekem/tree_record.h"

namespace mls::group {

// Where one non-blank leaf's fields lie in its decoded tree record.
struct LeafPlace {
  std::uint32_t index = 0;
  std::uint32_t signature_key_at = 0;
  std::uint32_t signature_key_size = 0;
  std::uint32_t identity_at = 0;
  std::uint32_t identity_size = 0;
  std::uint32_t credential_at = 0;
  std::uint32_t credential_size = 0;
  CredentialType credential_type = CredentialType::basic;
};

class KnownTree {
 public:
  // Whether `text` is, byte for byte, the text of the record remembered.
  bool holds(std::string_view text) const { return remembered_ && text == text_; }
  // Keeps `leaves`, walked from `record`, the decoded form of `text`, in
  // place of what was kept. Keeps nothing, and says so, for a record too
  // large for the places' offsets.
  bool remember(std::string_view text, BytesView record, const treekem::RecordLeaves& leaves);

  std::uint32_t leaf_count() const { return leaf_count_; }
  // The non-blank leaves, in leaf order.
  const std::vector<LeafPlace>& places() const { return places_; }
  // The place of the leaf at `index`; null when it is blank or outside the tree.
  const LeafPlace* place(tree::LeafIndex index) const;
  // A place's leaf as views into `bytes`, the decoded form of the text held
  // from offset `from` on (the whole record, or the leaf's span alone);
  // nothing when its fields do not all lie in `bytes`.
  static std::optional<treekem::RecordLeaf> leaf_in(BytesView bytes, std::size_t from, const LeafPlace& place);
  // Where a place's fields lie together: offset and size.
  static std::pair<std::size_t, std::size_t> span_of(const LeafPlace& place);
  // Changes with every remember(), so that a caller can keep what it derives
  // from the leaves beside them and know when it no longer applies.
  std::uint64_t generation() const { return generation_; }

 private:
  bool remembered_ = false;
  std::string text_;
  std::uint32_t leaf_count_ = 0;
  std::vector<LeafPlace> places_;
  std::uint64_t generation_ = 0;
};

}  // namespace mls::group
