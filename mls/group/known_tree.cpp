#include "mls/group/known_tree.h"

#include <algorithm>
#include <limits>

namespace mls::group {

namespace {

std::uint32_t offset_in(BytesView record, BytesView field) {
  return static_cast<std::uint32_t>(field.empty() ? 0 : field.data() - record.data());
}

}  // namespace

bool KnownTree::remember(std::string_view text, BytesView record, const treekem::RecordLeaves& leaves) {
  ++generation_;
  remembered_ = false;
  text_.clear();
  places_.clear();
  if (record.size() > std::numeric_limits<std::uint32_t>::max()) return false;
  places_.reserve(leaves.leaves.size());
  for (const treekem::RecordLeaf& leaf : leaves.leaves) {
    places_.push_back(LeafPlace{leaf.index.value, offset_in(record, leaf.signature_key),
                                static_cast<std::uint32_t>(leaf.signature_key.size()), offset_in(record, leaf.identity),
                                static_cast<std::uint32_t>(leaf.identity.size()), offset_in(record, leaf.credential),
                                static_cast<std::uint32_t>(leaf.credential.size()), leaf.credential_type});
  }
  text_.assign(text);
  record_size_ = record.size();
  leaf_count_ = leaves.leaf_count;
  remembered_ = true;
  return true;
}

const LeafPlace* KnownTree::place(tree::LeafIndex index) const {
  auto at = std::lower_bound(places_.begin(), places_.end(), index.value,
                             [](const LeafPlace& place, std::uint32_t i) { return place.index < i; });
  return at != places_.end() && at->index == index.value ? &*at : nullptr;
}

std::optional<treekem::RecordLeaf> KnownTree::leaf_in(BytesView record, const LeafPlace& place) const {
  if (!remembered_ || record.size() != record_size_) return std::nullopt;
  return treekem::RecordLeaf{tree::LeafIndex{place.index},
                             record.subspan(place.signature_key_at, place.signature_key_size), place.credential_type,
                             record.subspan(place.identity_at, place.identity_size),
                             record.subspan(place.credential_at, place.credential_size)};
}

}  // namespace mls::group
