/*
 * Holds an epoch's secret tree lazily: create stores only the root secret, and ratchet() derives
 * secrets downward on demand. Each parent is expanded into its two children with the "tree" label
 * and then dropped. The tree keeps two maps whose items never overlap: node_secrets_ for subtrees
 * nobody has used yet, and ratchets_ for started leaves, each holding a handshake and an
 * application HashRatchet. from_parts rebuilds a tree from those maps only after checking that
 * they cover every leaf exactly once, which lets ratchet() find exactly one source per sender.
 * next_key and key_for both go through ratchet(), so the first use of either kind starts both
 * ratchets of that leaf.
 */
#include "mls/schedule/secret_tree.h"

#include <optional>
#include <string_view>
#include <utility>

#include "mls/crypto/suite.h"
#include "mls/schedule/reasons.h"

namespace mls::schedule {
namespace {

using tree::LeafIndex;
using tree::NodeIndex;

// n & (n - 1) clears the lowest set bit, so 8 & 7 = 0 passes while 6 & 5 = 4 fails; the n != 0
// test stops 0 from passing that check.
bool valid_leaf_count(std::uint32_t n) { return n != 0 && n <= tree::kMaxLeaves && (n & (n - 1)) == 0; }

// The side name is the context, so the left and right children get different secrets from the same
// parent; the output is kHashSize bytes.
Secret expand_child(const Secret& parent, std::string_view side) {
  return crypto::expand_with_label(parent.view(), "tree", to_bytes(side), crypto::kHashSize);
}

// Nearest stored secret at or above `node`, if any.
std::optional<NodeIndex> stored_ancestor(const std::map<NodeIndex, Secret>& secrets, NodeIndex node,
                                         std::uint32_t leaf_count) {
  // The search includes `node` itself and climbs parent by parent; it returns nullopt once the
  // root has been checked without a match.
  const NodeIndex root = tree::root(leaf_count);
  for (NodeIndex x = node;; x = tree::parent(x)) {
    if (secrets.contains(x)) return x;
    if (x == root) return std::nullopt;
  }
}

}  // namespace

// Deep-copies both maps through each Secret's and HashRatchet's clone(); entries are visited in
// key order, so hinting at end() appends each one without a search.
SecretTree SecretTree::clone() const {
  SecretTree out(leaf_count_, policy_);
  for (const auto& [x, secret] : node_secrets_) {
    out.node_secrets_.emplace_hint(out.node_secrets_.end(), x, secret.clone());
  }
  for (const auto& [leaf, pair] : ratchets_) {
    out.ratchets_.emplace_hint(out.ratchets_.end(), leaf,
                               LeafRatchets{pair.handshake.clone(), pair.application.clone()});
  }
  return out;
}

// Checks the leaf count, then the policy, then the secret size, and reports the first failure. A
// new tree stores only the root secret, e.g. node 7 for eight leaves.
Result<SecretTree> SecretTree::create(BytesView encryption_secret, std::uint32_t leaf_count, RatchetPolicy policy) {
  if (!valid_leaf_count(leaf_count)) return fail(ScheduleReason::leaf_count);
  if (!is_valid(policy)) return fail(ScheduleReason::ratchet_policy);
  if (encryption_secret.size() != crypto::kHashSize) return fail(ScheduleReason::wrong_secret_size);
  SecretTree out(leaf_count, policy);
  out.node_secrets_.emplace(tree::root(leaf_count), Secret(encryption_secret));
  return out;
}

Result<SecretTree> SecretTree::from_parts(std::uint32_t leaf_count, RatchetPolicy policy,
                                          std::map<NodeIndex, Secret> node_secrets,
                                          std::map<LeafIndex, LeafRatchets> ratchets) {
  if (!valid_leaf_count(leaf_count)) return fail(ScheduleReason::leaf_count);
  if (!is_valid(policy)) return fail(ScheduleReason::ratchet_policy);
  const NodeIndex root = tree::root(leaf_count);
  // width is the number of node indices in the tree; every stored node index must be below it.
  const std::uint32_t width = tree::node_width(leaf_count);

  // No stored item may sit below another, and together they must cover each
  // leaf: then every leaf is reachable exactly once.
  std::uint64_t covered = 0;
  for (const auto& [node, secret] : node_secrets) {
    if (node.value >= width) return fail(ScheduleReason::node_out_of_range);
    if (secret.size() != crypto::kHashSize) return fail(ScheduleReason::wrong_secret_size);
    // The search starts at the parent so the node does not find itself, and the root, having no
    // parent, is skipped. Each stored node is checked against everything above it, so any nesting
    // is caught from the lower node.
    if (node != root && stored_ancestor(node_secrets, tree::parent(node), leaf_count)) {
      return fail(ScheduleReason::node_below_another);
    }
    covered += std::uint64_t{1} << tree::level(node);
  }
  for (const auto& [leaf, pair] : ratchets) {
    if (leaf.value >= leaf_count) return fail(ScheduleReason::leaf_out_of_range);
    // Unlike the node check, this search includes the leaf's own node, so a leaf holding both a
    // node secret and ratchets is refused.
    if (stored_ancestor(node_secrets, tree::to_node(leaf), leaf_count)) {
      return fail(ScheduleReason::leaf_held_twice);
    }
    covered += 1;
  }
  // A sum that is too small means some leaf has neither a node secret nor ratchets; for example,
  // two leaves with only node 0 stored sum to 1.
  if (covered != leaf_count) return fail(ScheduleReason::leaves_uncovered);

  SecretTree out(leaf_count, policy);
  out.node_secrets_ = std::move(node_secrets);
  out.ratchets_ = std::move(ratchets);
  return out;
}

// Returns a pointer into ratchets_; std::map keeps element addresses stable across later
// insertions, so the pointer stays valid while that entry exists. A sender with no ratchets and no
// stored ancestor gets sender_consumed.
Result<HashRatchet*> SecretTree::ratchet(LeafIndex sender, RatchetKind kind) {
  if (sender.value >= leaf_count_) return fail(ScheduleReason::sender_outside);
  auto it = ratchets_.find(sender);
  if (it == ratchets_.end()) {
    const NodeIndex leaf_node = tree::to_node(sender);
    const auto start = stored_ancestor(node_secrets_, leaf_node, leaf_count_);
    if (!start) return fail(ScheduleReason::sender_consumed);
    NodeIndex node = *start;
    // Walk down to the leaf, keeping each sibling's secret for later senders.
    while (node != leaf_node) {
      // Extracting moves the parent's secret out of the map; it lives in the node handle only for
      // the two expansions and is destroyed at the end of the iteration.
      auto stored = node_secrets_.extract(node);
      const NodeIndex left = tree::left(node);
      const NodeIndex right = tree::right(node);
      // emplace would not overwrite, but neither child can already be stored, because both lie
      // below a stored node.
      node_secrets_.emplace(left, expand_child(stored.mapped(), "left"));
      node_secrets_.emplace(right, expand_child(stored.mapped(), "right"));
      // Moves to the child that holds the sender's leaf. With eight leaves and leaf 0, root 7
      // splits into 3 and 11, 3 into 1 and 5, and 1 into 0 and 2, leaving 11, 5 and 2 stored
      // beside node 0.
      node = tree::in_subtree(leaf_node, left) ? left : right;
    }
    // The leaf's own node secret is removed too. Its view is used only while `leaf` still owns it,
    // to derive the two ratchet secrets, and from then on the leaf is reachable only through
    // ratchets_.
    auto leaf = node_secrets_.extract(leaf_node);
    const BytesView leaf_secret = leaf.mapped().view();
    LeafRatchets pair{
        HashRatchet(crypto::expand_with_label(leaf_secret, "handshake", {}, crypto::kHashSize), policy_),
        HashRatchet(crypto::expand_with_label(leaf_secret, "application", {}, crypto::kHashSize), policy_),
    };
    it = ratchets_.emplace(sender, std::move(pair)).first;
  }
  // Any kind other than handshake yields the application ratchet.
  return kind == RatchetKind::handshake ? &it->second.handshake : &it->second.application;
}

Result<RatchetKey> SecretTree::next_key(LeafIndex sender, RatchetKind kind) {
  auto r = ratchet(sender, kind);
  // The errors from ratchet(), sender_outside or sender_consumed, pass through unchanged, and the
  // ratchet's own result is returned as it is.
  if (!r) return r.error();
  return (*r)->next_key();
}

// Asks for a given generation instead of the next one, which lets a receiver jump ahead or reach a
// kept older key; the ratchet may refuse it as used or too far ahead.
Result<KeyAndNonce> SecretTree::key_for(LeafIndex sender, RatchetKind kind, std::uint32_t generation) {
  auto r = ratchet(sender, kind);
  if (!r) return r.error();
  return (*r)->key_for(generation);
}

}  // namespace mls::schedule
