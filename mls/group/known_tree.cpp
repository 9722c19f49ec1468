/*
 * Records, for one tree record and its text, where each leaf's signature key, identity and
 * credential lie, so that a leaf can later be cut from a byte window without walking the record
 * again. remember replaces all of the state, and place, leaf_in and span_of read what it kept.
 */
#include "mls/group/known_tree.h"

#include <algorithm>
#include <limits>

namespace mls::group {

namespace {

// Gives the offset of a view that lies inside record. An empty field gets 0, which leaf_in never
// checks because it ignores zero sizes.
std::uint32_t offset_in(BytesView record, BytesView field) {
  return static_cast<std::uint32_t>(field.empty() ? 0 : field.data() - record.data());
}

}  // namespace

bool KnownTree::remember(std::string_view text, BytesView record, const treekem::RecordLeaves& leaves) {
  ++generation_;
  remembered_ = false;
  text_.clear();
  places_.clear();
  // Offsets are kept in 32 bits, so a larger record is refused. Nothing is then remembered, but
  // the generation is still bumped.
  if (record.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  places_.reserve(leaves.leaves.size());
  for (const treekem::RecordLeaf& leaf : leaves.leaves) {
    places_.push_back(LeafPlace{leaf.index.value, offset_in(record, leaf.signature_key),
                                static_cast<std::uint32_t>(leaf.signature_key.size()), offset_in(record, leaf.identity),
                                static_cast<std::uint32_t>(leaf.identity.size()), offset_in(record, leaf.credential),
                                static_cast<std::uint32_t>(leaf.credential.size()), leaf.credential_type});
  }
  text_.assign(text);
  leaf_count_ = leaves.leaf_count;
  remembered_ = true;
  return true;
}

const LeafPlace* KnownTree::place(tree::LeafIndex index) const {
  // This is a binary search, so places_ must be in ascending index order, the order in which
  // remember copies leaves.leaves.
  auto at = std::lower_bound(places_.begin(), places_.end(), index.value,
                             [](const LeafPlace& place, std::uint32_t i) { return place.index < i; });
  return at != places_.end() && at->index == index.value ? &*at : nullptr;
}

std::optional<treekem::RecordLeaf> KnownTree::leaf_in(BytesView bytes, std::size_t from, const LeafPlace& place) {
  bool inside = true;
  const auto field = [&](std::uint32_t at, std::uint32_t size) {
    if (size == 0) return BytesView{};
    // Comparing at - from avoids overflow. With from 100 and a 50-byte window, a field at 140 of
    // size 10 fits, but one of size 11 does not.
    if (at < from || at - from > bytes.size() || size > bytes.size() - (at - from)) {
      inside = false;
      return BytesView{};
    }
    return bytes.subspan(at - from, size);
  };
  treekem::RecordLeaf leaf{tree::LeafIndex{place.index}, field(place.signature_key_at, place.signature_key_size),
                           place.credential_type, field(place.identity_at, place.identity_size),
                           field(place.credential_at, place.credential_size)};
  if (!inside) return std::nullopt;
  return leaf;
}

std::pair<std::size_t, std::size_t> KnownTree::span_of(const LeafPlace& place) {
  const std::size_t first = std::min(place.signature_key_at, place.credential_at);
  // The sums are taken in size_t, so they cannot wrap. A signature key at 40 of size 32 and a
  // credential at 80 of size 20 give {40, 60}.
  const std::size_t end = std::max(std::size_t{place.signature_key_at} + place.signature_key_size,
                                   std::size_t{place.credential_at} + place.credential_size);
  return {first, end - first};
}

}  // namespace mls::group
