/*
 * Keeps the ratchet tree as a vector of shared immutable nodes, so copies of a tree share nodes
 * and every change installs a fresh node through replace. Beside the nodes sit per-node counts of
 * present leaves and nodes below, hash validity flags and a lazily built index, and replace keeps
 * all three in step. A tree read from a record can keep each node's encoding, so write reuses the
 * bytes of nodes whose pointer is unchanged.
 */
#include "mls/treekem/public_tree.h"

#include <algorithm>

#include "mls/codec/reasons.h"
#include "mls/treekem/reasons.h"

namespace mls::treekem {
namespace {

bool contains_sorted(std::span<const LeafIndex> sorted, LeafIndex i) {
  // binary_search needs the span sorted ascending; resolution sorts its exclusions before passing
  // them down.
  return std::binary_search(sorted.begin(), sorted.end(), i);
}

// Built in place: GCC 12 warns about a maybe-uninitialized variant when a
// ParentNode goes through Node{...} under the sanitizers.
template <class T>
std::shared_ptr<const Node> filled(T content) {
  auto node = std::make_shared<Node>();
  node->content.emplace<T>(std::move(content));
  return node;
}

std::vector<LeafIndex> sorted_copy(std::span<const LeafIndex> leaves) {
  std::vector<LeafIndex> out(leaves.begin(), leaves.end());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A level-k node covers 2^k leaves starting at (x >> (k+1)) << k. For example, node 5 is level 1,
// 5 >> 2 = 1 and 1 << 1 = 2, so it covers leaves 2 and 3. Level 32 or more would overflow the
// shift, so it yields an empty range.
LeafRange leaves_under(NodeIndex x) {
  const std::uint32_t k = tree::level(x);
  if (k >= 32) return {LeafIndex{0}, 0};
  return {LeafIndex{static_cast<std::uint32_t>((std::uint64_t{x.value} >> (k + 1)) << k)}, std::uint32_t{1} << k};
}

Result<PublicTree> PublicTree::from_nodes(RatchetTree nodes) {
  // A tree must end in a non-blank node and stay within the size limit.
  if (nodes.empty() || !nodes.back()) return fail(TreeReason::empty_or_blank_end);
  if (nodes.size() > kMaxRatchetTreeNodes) return fail(TreeReason::too_large);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // A present node must be a leaf at even positions and a parent at odd ones.
    if (nodes[i] && (nodes[i]->type() == NodeType::leaf) != (i % 2 == 0)) {
      return fail(TreeReason::misplaced_node);
    }
  }
  std::vector<NodePtr> shared(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i]) shared[i] = std::make_shared<const Node>(std::move(*nodes[i]));
  }
  return of_nodes(std::move(shared));
}

// When owner is given, each node's encoded bytes are kept in a Read along with owner, so write can
// copy them back unchanged.
bool PublicTree::read(codec::Reader& r, PublicTree& out, std::shared_ptr<const Bytes> owner) {
  std::vector<NodePtr> nodes;
  std::vector<BytesView> encodings;
  const bool keep = owner != nullptr;
  const bool ok = codec::read_elements(
      r, sizeof(std::optional<Node>), kMaxRatchetTreeNodes, [&nodes, &encodings, keep](codec::Reader& body) {
        bool present = false;
        if (!body.presence(present)) return false;
        if (!present) {
          nodes.emplace_back();
          // Blank entries get an empty view so encodings stays index-aligned with nodes.
          if (keep) encodings.emplace_back();
          return true;
        }
        const std::size_t start = body.position();
        auto node = std::make_shared<Node>();
        if (!mls::read(body, *node)) return false;
        // Leaves sit at even positions, parents at odd ones.
        const bool leaf_position = nodes.size() % 2 == 0;
        if ((node->type() == NodeType::leaf) != leaf_position) return body.fail(DecodeReason::misplaced_node);
        nodes.push_back(std::move(node));
        if (keep) encodings.push_back(body.consumed_since(start));
        return true;
      });
  if (!ok) return false;
  if (nodes.empty() || !nodes.back()) return r.fail(DecodeReason::bad_tree_shape);
  std::shared_ptr<const Read> kept;
  // The Read holds its own copies of the node pointers, so pointer equality later shows whether a
  // node was replaced.
  if (keep) kept = std::make_shared<const Read>(Read{std::move(owner), nodes, std::move(encodings)});
  out = of_nodes(std::move(nodes));
  // read_ is set after the assignment from of_nodes, which would otherwise replace it.
  out.read_ = std::move(kept);
  return true;
}

PublicTree PublicTree::of_nodes(std::vector<NodePtr> nodes) {
  // Leaves double until the width covers the nodes: for 5 nodes, widths 1 and 3 are too small and
  // 4 leaves give 7, so resize pads with two blanks.
  std::uint32_t leaves = 1;
  while (tree::node_width(leaves) < nodes.size()) leaves *= 2;
  // Filled in bulk: the counts bottom-up and the index sorted once when
  // first used, rather than a walk to the root and an index insert per node.
  PublicTree out;
  out.nodes_ = std::move(nodes);
  out.resize(leaves);
  out.count_below();
  out.indexed_ = false;
  return out;
}

// Leaves get {present, present}. Parents of level k start at 2^k - 1 with stride 2^(k+1), for
// example 1, 5, 9 at level 1 and 3, 11 at level 2. Each level is therefore filled after the
// children it sums.
void PublicTree::count_below() {
  for (std::size_t x = 0; x < nodes_.size(); x += 2) {
    const std::uint32_t present = nodes_[x] ? 1 : 0;
    below_[x] = Below{present, present};
  }
  for (std::uint32_t k = 1; (std::size_t{1} << k) <= nodes_.size(); ++k) {
    const std::size_t step = std::size_t{1} << (k + 1);
    for (std::size_t x = (std::size_t{1} << k) - 1; x < nodes_.size(); x += step) {
      const NodeIndex node{static_cast<std::uint32_t>(x)};
      const Below& l = below_[tree::left(node).value];
      const Below& r = below_[tree::right(node).value];
      // The node count includes the parent itself when present, but the leaf count only sums
      // leaves.
      below_[x] = Below{l.leaves + r.leaves, l.nodes + r.nodes + (nodes_[x] ? 1u : 0u)};
    }
  }
}

Result<PublicTree> PublicTree::decode(BytesView data) {
  auto nodes = decode_ratchet_tree(data);
  if (!nodes) return nodes.error();
  return from_nodes(std::move(*nodes));
}

RatchetTree PublicTree::to_nodes() const {
  std::size_t size = nodes_.size();
  while (size > 0 && !nodes_[size - 1]) --size;
  RatchetTree out(size);
  for (std::size_t i = 0; i < size; ++i) {
    if (nodes_[i]) out[i] = *nodes_[i];
  }
  return out;
}

bool operator==(const PublicTree& a, const PublicTree& b) {
  if (a.leaf_count_ != b.leaf_count_) return false;
  for (std::size_t i = 0; i < a.nodes_.size(); ++i) {
    const Node* x = a.nodes_[i].get();
    const Node* y = b.nodes_[i].get();
    // A shared pointer counts as equal without comparing content.
    if (x != y && (!x || !y || !(*x == *y))) return false;
  }
  return true;
}

void PublicTree::write(codec::Writer& w) const {
  std::size_t size = nodes_.size();
  while (size > 0 && !nodes_[size - 1]) --size;
  const Read* kept = read_.get();
  const std::size_t kept_size = kept != nullptr ? kept->nodes.size() : 0;
  w.vector([&](codec::Writer& body) {
    for (std::size_t i = 0; i < size; ++i) {
      if (nodes_[i]) {
        body.u8(1);
        // Every change installs a new node, so a pointer that is still the one read means the node
        // is unchanged and its original bytes can be reused.
        if (i < kept_size && kept->nodes[i] == nodes_[i]) {
          body.raw(kept->encodings[i]);
        } else {
          mls::write(body, *nodes_[i]);
        }
      } else {
        body.u8(0);
      }
    }
  });
}

Bytes PublicTree::encode() const {
  codec::Writer w;
  write(w);
  return w.take();
}

const TreeIndex& PublicTree::index() const {
  // The index is built on the first call and afterwards kept current by replace.
  if (!indexed_) {
    index_ = TreeIndex::of(nodes_);
    indexed_ = true;
  }
  return index_;
}

// The root's count of present leaves is the member count.
std::uint32_t PublicTree::member_count() const { return leaf_count_ == 0 ? 0 : below_[root().value].leaves; }

const Node* PublicTree::node(NodeIndex x) const { return x.value < nodes_.size() ? nodes_[x.value].get() : nullptr; }

const LeafNode* PublicTree::leaf(LeafIndex i) const {
  if (i.value >= leaf_count_) return nullptr;
  const Node* n = node(tree::to_node(i));
  return n ? std::get_if<LeafNode>(&n->content) : nullptr;
}

const ParentNode* PublicTree::parent(NodeIndex x) const {
  const Node* n = node(x);
  return n ? std::get_if<ParentNode>(&n->content) : nullptr;
}

const Bytes* PublicTree::encryption_key(NodeIndex x) const {
  const Node* n = node(x);
  if (!n) return nullptr;
  // Both node kinds have an encryption_key, so one visitor serves either.
  return std::visit([](const auto& inner) { return &inner.encryption_key; }, n->content);
}

Status PublicTree::set_leaf(LeafIndex i, LeafNode leaf) {
  if (i.value >= leaf_count_) return fail(TreeReason::leaf_outside);
  replace(tree::to_node(i), filled(std::move(leaf)));
  return {};
}

Status PublicTree::set_parent(NodeIndex x, ParentNode parent) {
  if (x.value >= nodes_.size() || tree::is_leaf(x)) return fail(TreeReason::not_parent);
  replace(x, filled(std::move(parent)));
  return {};
}

Status PublicTree::blank_node(NodeIndex x) {
  if (x.value >= nodes_.size()) return fail(TreeReason::node_outside);
  replace(x, nullptr);
  return {};
}

Status PublicTree::blank_direct_path(LeafIndex i) {
  if (i.value >= leaf_count_) return fail(TreeReason::leaf_outside);
  for (NodeIndex p : tree::direct_path(tree::to_node(i), leaf_count_)) {
    // Only present nodes go through replace, which keeps the counts and the index updates to real
    // changes.
    if (nodes_[p.value]) replace(p, nullptr);
  }
  return {};
}

// Returns one past the last leaf when the tree is empty or full. Otherwise it descends left
// whenever the left subtree has fewer members than leaves. For example, with leaves 0, 1 and 3
// present among 4, node 1 is full, so it goes right to 5, and leaf 2 is empty there, so leaf 2 is
// returned.
LeafIndex PublicTree::free_leaf() const {
  if (leaf_count_ == 0 || member_count() == leaf_count_) return LeafIndex{leaf_count_};
  NodeIndex x = root();
  while (!tree::is_leaf(x)) {
    const NodeIndex l = tree::left(x);
    x = below_[l.value].leaves < leaves_under(l).count ? l : tree::right(x);
  }
  return tree::to_leaf(x);
}

Result<LeafIndex> PublicTree::make_room() {
  const LeafIndex i = free_leaf();
  // No gap was found, so the tree doubles and the new leaf is the first one of the new right half.
  if (i.value == leaf_count_) {
    // A tree past this size could not be decoded again from its record.
    if (leaf_count_ >= kMaxTreeLeaves) return fail(TreeReason::full);
    resize(leaf_count_ == 0 ? 1 : 2 * leaf_count_);
  }
  return i;
}

Result<LeafIndex> PublicTree::add_leaf(LeafNode leaf) {
  auto room = make_room();
  if (!room) return room.error();
  const LeafIndex i = *room;
  replace(tree::to_node(i), filled(std::move(leaf)));
  for (NodeIndex p : tree::direct_path(tree::to_node(i), leaf_count_)) {
    if (!nodes_[p.value]) continue;
    // Nodes may be shared with copies of this tree: change a fresh one. Its
    // key stays, but the index views the key inside the node, so it goes
    // through replace() like any change.
    ParentNode updated = std::get<ParentNode>(nodes_[p.value]->content);
    auto& unmerged = updated.unmerged_leaves;
    // Members join left to right, so this is an append in all but odd trees.
    auto at = std::lower_bound(unmerged.begin(), unmerged.end(), i);
    // An index already in the list is not inserted twice.
    if (at == unmerged.end() || *at != i) unmerged.insert(at, i);
    replace(p, filled(std::move(updated)));
  }
  return i;
}

void PublicTree::truncate() {
  // Node indices from the root onward hold the root and its right half. For example, with 4 leaves
  // and only leaves 0 and 1 present, nodes 3 to 6 are cleared and the tree shrinks to 2 leaves.
  // The loop repeats while the right half stays empty.
  while (leaf_count_ > 1 && below_[tree::right(root()).value].leaves == 0) {
    // The root and the right half go, whatever they hold.
    const NodeIndex r = root();
    for (std::uint32_t x = r.value; x < nodes_.size(); ++x) {
      if (nodes_[x]) replace(NodeIndex{x}, nullptr);
    }
    resize(leaf_count_ / 2);
  }
}

void PublicTree::resize(std::uint32_t leaf_count) {
  // On doubling, the new root's index lies past the old vector, so it starts default-built and is
  // given the old root's counts, since the new right half is empty.
  const bool doubling = leaf_count_ > 0 && leaf_count == 2 * leaf_count_;
  const Below kept = leaf_count_ > 0 ? below_[root().value] : Below{};
  const std::size_t width = tree::node_width(leaf_count);
  nodes_.resize(width);
  below_.resize(width);
  hashes_.resize(width);
  hash_valid_.resize(width, false);
  leaf_count_ = leaf_count;
  // The old root becomes the left child of a new, blank root.
  if (doubling) {
    below_[root().value] = kept;
    hash_valid_[root().value] = false;
  }
}

void PublicTree::replace(NodeIndex x, NodePtr value) {
  auto& slot = nodes_[x.value];
  // change is +1, 0 or -1 depending on whether a node appears, is swapped or disappears.
  const int change = (value ? 1 : 0) - (slot ? 1 : 0);
  if (indexed_) {
    // The index is touched only once built; otherwise it is built fresh later from the final
    // nodes.
    if (slot) index_.erase(x, *slot);
    if (value) index_.insert(x, *value);
  }
  slot = std::move(value);
  invalidate_hashes(x);
  if (change == 0) return;
  const NodeIndex r = root();
  // Counts are adjusted from x up to and including the root, with leaf counts changed only when x
  // is a leaf.
  for (NodeIndex y = x;; y = tree::parent(y)) {
    below_[y.value].nodes = static_cast<std::uint32_t>(static_cast<int>(below_[y.value].nodes) + change);
    if (tree::is_leaf(x))
      below_[y.value].leaves = static_cast<std::uint32_t>(static_cast<int>(below_[y.value].leaves) + change);
    if (y == r) break;
  }
}

void PublicTree::invalidate_hashes(NodeIndex x) {
  // All the way up: hashes seeded from a record may sit above nodes whose
  // own hash is not known, so an invalid node says nothing of its ancestors.
  const NodeIndex r = root();
  for (NodeIndex y = x;; y = tree::parent(y)) {
    hash_valid_[y.value] = false;
    if (y == r) break;
  }
}

bool PublicTree::has_content(NodeIndex x) const { return x.value < below_.size() && below_[x.value].nodes > 0; }

// Collects x's resolution, skipping excluded leaves, and returns false once more than cap entries
// have been collected. Subtrees with no present node return at once. A present parent adds itself
// and its non-excluded unmerged leaves, and a blank parent recurses into both children.
bool PublicTree::resolve(NodeIndex x, std::span<const LeafIndex> excluded, std::size_t cap,
                         std::vector<NodeIndex>& out) const {
  if (!has_content(x)) return true;
  if (const Node* n = node(x)) {
    if (tree::is_leaf(x)) {
      if (!contains_sorted(excluded, tree::to_leaf(x))) out.push_back(x);
    } else {
      out.push_back(x);
      for (LeafIndex u : std::get<ParentNode>(n->content).unmerged_leaves) {
        if (!contains_sorted(excluded, u)) out.push_back(tree::to_node(u));
      }
    }
    return out.size() <= cap;
  }
  // A blank parent with content below: depth is bounded by the tree height.
  return resolve(tree::left(x), excluded, cap, out) && resolve(tree::right(x), excluded, cap, out);
}

std::vector<NodeIndex> PublicTree::resolution(NodeIndex x, std::span<const LeafIndex> excluded) const {
  std::vector<NodeIndex> out;
  const auto sorted = sorted_copy(excluded);
  // SIZE_MAX means no cap, so the return value is ignored.
  resolve(x, sorted, SIZE_MAX, out);
  return out;
}

bool PublicTree::resolution_capped(NodeIndex x, std::size_t cap, std::vector<NodeIndex>& out) const {
  // out is cleared first and nothing is excluded.
  out.clear();
  return resolve(x, {}, cap, out);
}

// A parent is kept only when the sibling on the leaf's side has some present node below it. For
// example, for leaf 2 of 4 the steps are (5, 6) then (3, 1), leaf side first, and an out-of-range
// leaf gives an empty path.
std::vector<PathStep> PublicTree::filtered_path(LeafIndex i) const {
  std::vector<PathStep> out;
  if (i.value >= leaf_count_) return out;
  const NodeIndex r = root();
  for (NodeIndex x = tree::to_node(i); x != r;) {
    const NodeIndex p = tree::parent(x);
    const NodeIndex s = tree::sibling(x);
    if (has_content(s)) out.push_back({p, s});
    x = p;
  }
  return out;
}

std::vector<NodeIndex> PublicTree::filtered_direct_path(LeafIndex i) const {
  std::vector<NodeIndex> out;
  for (const auto& step : filtered_path(i)) out.push_back(step.node);
  return out;
}

}  // namespace mls::treekem
