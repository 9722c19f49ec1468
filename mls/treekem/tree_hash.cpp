// Tree hashes (RFC 9420 section 7.8) with a per-node cache.

#include <algorithm>

#include "mls/treekem/public_tree.h"

namespace mls::treekem {
namespace {

// Hashes the node type, the leaf index, a presence flag and the leaf's encoding when present. A
// blank leaf hashes only its index and a zero flag, so blank leaves at different indices still
// hash differently.
Bytes leaf_hash(LeafIndex i, const LeafNode* leaf) {
  codec::Writer w;
  w.u8(static_cast<std::uint8_t>(NodeType::leaf));
  w.u32(i.value);
  if (leaf) {
    w.u8(1);
    write(w, *leaf);
  } else {
    w.u8(0);
  }
  return crypto::hash(w.bytes());
}

// Hashes the node type, a presence flag, the parent's encoding when present, then the two
// children's hashes as length-prefixed vectors.
Bytes parent_hash_input(const ParentNode* parent, BytesView left, BytesView right) {
  codec::Writer w;
  w.u8(static_cast<std::uint8_t>(NodeType::parent));
  if (parent) {
    w.u8(1);
    write(w, *parent);
  } else {
    w.u8(0);
  }
  w.opaque(left);
  w.opaque(right);
  return crypto::hash(w.bytes());
}

// `sorted` must be ascending. lower_bound gives the first removed leaf not below the range's
// start, and the range holds a removed leaf only if it holds that one. For example, with removed
// {2, 9} and leaves 4 to 7, the search lands on 9, which lies outside, so the result is false.
bool any_in(std::span<const LeafIndex> sorted, LeafRange range) {
  auto it = std::lower_bound(sorted.begin(), sorted.end(), range.first);
  return it != sorted.end() && range.contains(*it);
}

}  // namespace

Bytes PublicTree::compute_hash(NodeIndex x) const {
  if (tree::is_leaf(x)) return leaf_hash(tree::to_leaf(x), leaf(tree::to_leaf(x)));
  // The children go through the cache, so computing the root fills in every node hash below it
  // that was not yet valid.
  const Hash& l = cached_hash(tree::left(x));
  const Hash& r = cached_hash(tree::right(x));
  return parent_hash_input(parent(x), l, r);
}

const PublicTree::Hash& PublicTree::cached_hash(NodeIndex x) const {
  if (!hash_valid_[x.value]) {
    const Bytes h = compute_hash(x);
    // Copies into a fixed-size slot, so the hash length must equal the slot's size.
    std::copy(h.begin(), h.end(), hashes_[x.value].begin());
    hash_valid_[x.value] = true;
  }
  return hashes_[x.value];
}

// An empty tree hashes to empty bytes instead of reaching root().
Bytes PublicTree::tree_hash() const { return leaf_count_ == 0 ? Bytes{} : tree_hash(root()); }

Bytes PublicTree::tree_hash(NodeIndex x) const {
  if (x.value >= nodes_.size()) return {};
  const Hash& h = cached_hash(x);
  return Bytes(h.begin(), h.end());
}

// For 5 leaves the width is 9; at level 1 the first node is 1, and ((9 - 1 - 1) >> 1) + 1 gives 4
// nodes: 1, 3, 5 and 7.
std::size_t nodes_at_or_above(std::uint32_t leaf_count, std::uint32_t lowest_level) {
  if (leaf_count == 0 || lowest_level >= 32) return 0;
  // Their indices end in `lowest_level` one bits: the first is 2^k - 1, then every 2^k.
  const std::uint64_t width = tree::node_width(leaf_count);
  const std::uint64_t first = (std::uint64_t{1} << lowest_level) - 1;
  return first >= width ? 0 : static_cast<std::size_t>(((width - 1 - first) >> lowest_level) + 1);
}

void PublicTree::write_hashes(codec::Writer& w, std::uint32_t lowest_level) const {
  // Hashes go out in ascending node order with no indices, computing any that are not cached, so
  // seed_hashes must walk the same order.
  const std::size_t count = nodes_at_or_above(leaf_count_, lowest_level);
  w.vector([&](codec::Writer& body) {
    // The min keeps the shift defined; for levels of 32 and up, count is already 0.
    const std::uint64_t step = std::uint64_t{1} << std::min<std::uint32_t>(lowest_level, 63);
    auto x = static_cast<std::uint32_t>(step - 1);
    for (std::size_t i = 0; i < count; ++i, x = static_cast<std::uint32_t>(x + step)) {
      const Hash& h = cached_hash(NodeIndex{x});
      body.raw(BytesView(h.data(), h.size()));
    }
  });
}

bool PublicTree::seed_hashes(std::uint32_t lowest_level, BytesView hashes) {
  const std::size_t count = nodes_at_or_above(leaf_count_, lowest_level);
  // A length other than count hashes is refused before any slot is touched.
  if (hashes.size() != count * crypto::kHashSize) return false;
  const std::uint64_t step = std::uint64_t{1} << std::min<std::uint32_t>(lowest_level, 63);
  auto x = static_cast<std::uint32_t>(step - 1);
  for (std::size_t i = 0; i < count; ++i, x = static_cast<std::uint32_t>(x + step)) {
    std::copy_n(hashes.begin() + static_cast<std::ptrdiff_t>(i * crypto::kHashSize), crypto::kHashSize,
                hashes_[x].begin());
    // Seeded hashes are taken as they are and are not recomputed from the nodes below them.
    hash_valid_[x] = true;
  }
  return true;
}

// `removed` must be sorted. Gives the hash as if those leaves were blank, without changing the
// tree or its cache.
Bytes PublicTree::tree_hash_without(NodeIndex x, std::span<const LeafIndex> removed) const {
  if (x.value >= nodes_.size()) return {};
  // Subtrees that lose nothing keep their cached hash, so the cost is the
  // paths from the removed leaves up to `x`.
  if (!any_in(removed, leaves_under(x))) return tree_hash(x);
  // A leaf reached here is itself one of the removed leaves, so it hashes as blank.
  if (tree::is_leaf(x)) return leaf_hash(tree::to_leaf(x), nullptr);
  const Bytes l = tree_hash_without(tree::left(x), removed);
  const Bytes r = tree_hash_without(tree::right(x), removed);
  const ParentNode* p = parent(x);
  if (!p) return parent_hash_input(nullptr, l, r);
  // Works on a copy, so the stored parent keeps its unmerged list.
  ParentNode kept = *p;
  std::erase_if(kept.unmerged_leaves,
                [&](LeafIndex u) { return std::binary_search(removed.begin(), removed.end(), u); });
  return parent_hash_input(&kept, l, r);
}

}  // namespace mls::treekem
