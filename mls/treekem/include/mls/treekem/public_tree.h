#pragma once

// A member's view of the public ratchet tree (RFC 9420 sections 4 and 7).
//
// Nodes live in the array layout of Appendix C, always padded to a full tree
// of leaf_count() leaves, a power of two. Every change goes through one
// private setter that keeps three things current along the changed node's
// direct path, so each costs O(log n):
//   - the cached tree hash of each node (invalidated, recomputed on demand),
//   - the number of non-blank leaves and nodes below each node, which answers
//     "leftmost blank leaf", "rightmost member" and "is this resolution
//     empty" without a scan,
//   - the key and credential index (tree_index.h), once it is built: a
//     tree read whole builds it from its nodes on first use, as a request
//     may change the tree without ever looking a key up (this device's own
//     removal commit), and building it reads every node.
//
// Nodes are shared and immutable once placed: copying a tree (as every
// commit does, to leave the old one intact) copies pointers, and a blank
// slot costs a null pointer rather than a whole node.
//
// The tree hash cache and the index are filled by const readers, so a
// PublicTree must not be read from two threads at once without a lock.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/crypto/suite.h"
#include "mls/messages/limits.h"
#include "mls/messages/tree_nodes.h"
#include "mls/tree/tree_math.h"
#include "mls/treekem/tree_index.h"

namespace mls::treekem {

// A node of a leaf's filtered direct path with its child on the leaf's copath.
struct PathStep {
  NodeIndex node;
  NodeIndex copath_child;
};

class PublicTree {
 public:
  // A tree without leaves; add_leaf() grows it.
  PublicTree() = default;

  // Takes the ratchet_tree form (trailing blank nodes may be left out) and
  // pads it to a full tree. Checks the shape only: not empty, leaves at even
  // and parents at odd positions, a non-blank last node. validate_tree()
  // does the rest.
  static Result<PublicTree> from_nodes(RatchetTree nodes);
  static Result<PublicTree> decode(BytesView data);
  // Reads the ratchet_tree form from `r` straight into shared nodes, with
  // the checks of read(codec::Reader&, RatchetTree&); false, with `r`
  // failed, when they refuse it. With `owner` keeping the bytes of `r`
  // alive, the tree keeps each node's encoding, and write() copies it for
  // every node still the one read rather than encoding the node again.
  static bool read(codec::Reader& r, PublicTree& out, std::shared_ptr<const Bytes> owner = nullptr);
  // The ratchet_tree form, trailing blank nodes left out.
  RatchetTree to_nodes() const;
  void write(codec::Writer& w) const;
  Bytes encode() const;

  std::uint32_t leaf_count() const { return leaf_count_; }
  std::uint32_t node_width() const { return tree::node_width(leaf_count_); }
  // Requires leaf_count() >= 1.
  NodeIndex root() const { return tree::root(leaf_count_); }
  // Non-blank leaves.
  std::uint32_t member_count() const;

  // Null for a blank node or an index outside the tree.
  const Node* node(NodeIndex x) const;
  const LeafNode* leaf(LeafIndex i) const;
  const ParentNode* parent(NodeIndex x) const;
  const Bytes* encryption_key(NodeIndex x) const;
  bool blank(NodeIndex x) const { return node(x) == nullptr; }

  Status set_leaf(LeafIndex i, LeafNode leaf);
  Status set_parent(NodeIndex x, ParentNode parent);
  Status blank_node(NodeIndex x);
  // Blanks every parent above leaf `i`, not the leaf itself.
  Status blank_direct_path(LeafIndex i);

  // Where the next member goes: the leftmost blank leaf, or leaf_count()
  // when every leaf is taken (add_leaf() then doubles the tree).
  LeafIndex free_leaf() const;
  // free_leaf(), doubling the tree first when it is full. The leaf stays
  // blank: an external joiner's UpdatePath fills it.
  Result<LeafIndex> make_room();
  // Places `leaf` at free_leaf() and lists it as unmerged at every non-blank
  // parent above it.
  Result<LeafIndex> add_leaf(LeafNode leaf);
  // Halves the tree while the root's right subtree holds no member.
  void truncate();

  // The resolution of `x`, leaving out the leaves in `excluded` wherever
  // they appear (as a node or as an unmerged leaf).
  std::vector<NodeIndex> resolution(NodeIndex x, std::span<const LeafIndex> excluded = {}) const;
  // As resolution(), but gives up (returns false) once more than `cap`
  // nodes would be listed.
  bool resolution_capped(NodeIndex x, std::size_t cap, std::vector<NodeIndex>& out) const;
  // True when some node below `x` (or `x` itself) is non-blank, i.e. the
  // resolution of `x` is not empty.
  bool has_content(NodeIndex x) const;
  // The filtered direct path of leaf `i` (section 4.1.2), leaf to root.
  std::vector<PathStep> filtered_path(LeafIndex i) const;
  std::vector<NodeIndex> filtered_direct_path(LeafIndex i) const;

  // Tree hashes (section 7.8); empty for a tree without leaves.
  Bytes tree_hash() const;
  Bytes tree_hash(NodeIndex x) const;
  // The tree hash of `x` with each leaf of `removed` (sorted) blanked and
  // taken out of every unmerged_leaves list, as parent hashes need it.
  Bytes tree_hash_without(NodeIndex x, std::span<const LeafIndex> removed) const;

  // The cached tree hash of every node at `lowest_level` or above, in node
  // order, as one opaque<V> of hashes (computed first where missing).
  void write_hashes(codec::Writer& w, std::uint32_t lowest_level) const;
  // Takes such hashes as the cached ones; false, changing nothing, when their
  // number does not fit the tree. Nothing checks them against the nodes.
  bool seed_hashes(std::uint32_t lowest_level, BytesView hashes);

  const TreeIndex& index() const;

  // Equality of the nodes (caches and indexes follow from them).
  friend bool operator==(const PublicTree& a, const PublicTree& b);

 private:
  using Hash = std::array<std::uint8_t, crypto::kHashSize>;
  struct Below {
    std::uint32_t leaves = 0;  // non-blank leaves in the subtree
    std::uint32_t nodes = 0;   // non-blank nodes in the subtree
  };

  using NodePtr = std::shared_ptr<const Node>;

  // A tree of these nodes (array order, the last non-blank), padded.
  static PublicTree of_nodes(std::vector<NodePtr> nodes);
  void replace(NodeIndex x, NodePtr value);
  // Sets below_ from nodes_ alone.
  void count_below();
  void resize(std::uint32_t leaf_count);
  void invalidate_hashes(NodeIndex x);
  const Hash& cached_hash(NodeIndex x) const;
  Bytes compute_hash(NodeIndex x) const;
  bool resolve(NodeIndex x, std::span<const LeafIndex> excluded, std::size_t cap, std::vector<NodeIndex>& out) const;

  // The nodes as read, each with its encoding inside `record`.
  struct Read {
    std::shared_ptr<const Bytes> record;
    std::vector<NodePtr> nodes;  // held, so no other node can take an address
    std::vector<BytesView> encodings;
  };

  std::uint32_t leaf_count_ = 0;
  std::vector<NodePtr> nodes_;
  std::shared_ptr<const Read> read_;  // null unless read with an owner
  std::vector<Below> below_;
  // Empty until built when indexed_ is false; a tree without leaves starts
  // with the (empty) index of its nodes.
  mutable TreeIndex index_;
  mutable bool indexed_ = true;
  mutable std::vector<Hash> hashes_;
  mutable std::vector<bool> hash_valid_;
};

// Leaves covered by the subtree of `x`: [first, first + count).
struct LeafRange {
  LeafIndex first;
  std::uint32_t count = 0;
  bool contains(LeafIndex i) const { return i >= first && i.value - first.value < count; }
};
LeafRange leaves_under(NodeIndex x);

// How many nodes of a tree of `leaf_count` leaves sit at `lowest_level` or above.
std::size_t nodes_at_or_above(std::uint32_t leaf_count, std::uint32_t lowest_level);

}  // namespace mls::treekem
