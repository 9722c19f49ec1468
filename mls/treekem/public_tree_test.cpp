#include "mls/treekem/public_tree.h"

#include <gtest/gtest.h>

#include <string>

#include "mls/treekem/tree_proposals.h"

namespace mls::treekem {
namespace {

using namespace tree::literals;

// Unsigned leaves with distinct keys: enough for the shape of the tree.
LeafNode dummy_leaf(std::uint8_t tag) {
  LeafNode leaf;
  leaf.encryption_key = Bytes(32, tag);
  leaf.signature_key = Bytes(32, static_cast<std::uint8_t>(tag ^ 0x80));
  leaf.credential = Credential::basic(Bytes{tag});
  return leaf;
}

ParentNode dummy_parent(std::uint8_t tag, std::vector<LeafIndex> unmerged = {}) {
  return ParentNode{Bytes(32, static_cast<std::uint8_t>(0x40 | tag)), {}, std::move(unmerged)};
}

// Leaves by letter, '_' for blank, over a tree of `pattern.size()` leaves.
PublicTree tree_of(const std::string& pattern) {
  RatchetTree nodes(2 * pattern.size() - 1);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '_') nodes[2 * i] = Node{dummy_leaf(static_cast<std::uint8_t>(pattern[i]))};
  }
  while (!nodes.back()) nodes.pop_back();
  auto tree = PublicTree::from_nodes(std::move(nodes));
  EXPECT_TRUE(tree.ok());
  return std::move(*tree);
}

// The tree hash computed from scratch, through the encoding.
Bytes fresh_hash(const PublicTree& tree) {
  auto copy = PublicTree::decode(tree.encode());
  EXPECT_TRUE(copy.ok());
  return copy ? copy->tree_hash() : Bytes{};
}

TEST(PublicTree, ResolutionFollowsBlanksAndUnmergedLeaves) {
  // A B _ D E F _ H with X = node 3 (unmerged B) and Y = node 9.
  PublicTree tree = tree_of("AB_DEF_H");
  ASSERT_TRUE(tree.set_parent(3_node, dummy_parent(1, {1_leaf})).ok());
  ASSERT_TRUE(tree.set_parent(9_node, dummy_parent(2)).ok());
  EXPECT_EQ(tree.resolution(3_node), (std::vector<NodeIndex>{3_node, 2_node}));
  EXPECT_TRUE(tree.resolution(4_node).empty());
  EXPECT_TRUE(tree.resolution(12_node).empty());
  EXPECT_EQ(tree.resolution(7_node), (std::vector<NodeIndex>{3_node, 2_node, 9_node, 14_node}));
  // New members are left out wherever they appear.
  const std::vector<LeafIndex> added{1_leaf, 7_leaf};
  EXPECT_EQ(tree.resolution(7_node, added), (std::vector<NodeIndex>{3_node, 9_node}));
  std::vector<NodeIndex> capped;
  EXPECT_FALSE(tree.resolution_capped(7_node, 3, capped));
  EXPECT_TRUE(tree.resolution_capped(7_node, 4, capped));
}

TEST(PublicTree, FilteredDirectPathSkipsEmptyCopathSubtrees) {
  // A B _ _ E F G _ with T = 1, W = 7, X = 9, Y = 11; U, V, Z blank.
  PublicTree tree = tree_of("AB__EFG_");
  for (NodeIndex x : {1_node, 7_node, 9_node, 11_node})
    ASSERT_TRUE(tree.set_parent(x, dummy_parent(static_cast<std::uint8_t>(x.value))).ok());
  const std::vector<std::pair<LeafIndex, std::vector<NodeIndex>>> cases{
      {0_leaf, {1_node, 7_node}},          {1_leaf, {1_node, 7_node}},  {4_leaf, {9_node, 11_node, 7_node}},
      {5_leaf, {9_node, 11_node, 7_node}}, {6_leaf, {11_node, 7_node}},
  };
  for (const auto& [leaf, expected] : cases) {
    SCOPED_TRACE("leaf " + std::to_string(leaf.value));
    EXPECT_EQ(tree.filtered_direct_path(leaf), expected);
  }
  const auto steps = tree.filtered_path(6_leaf);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].copath_child, 9_node);
  EXPECT_EQ(steps[1].copath_child, 3_node);
  // A non-blank parent alone keeps its node on the path, as its resolution is not empty.
  ASSERT_TRUE(tree.set_parent(5_node, dummy_parent(5)).ok());
  EXPECT_EQ(tree.filtered_direct_path(0_leaf), (std::vector<NodeIndex>{1_node, 3_node, 7_node}));
}

TEST(PublicTree, AddFillsLeftmostBlankThenDoublesAndMarksUnmerged) {
  PublicTree tree;
  EXPECT_EQ(tree.free_leaf(), 0_leaf);
  for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(tree.add_leaf(dummy_leaf(i)).ok());
  EXPECT_EQ(tree.leaf_count(), 4u);
  EXPECT_EQ(tree.member_count(), 3u);
  ASSERT_TRUE(tree.set_parent(3_node, dummy_parent(3)).ok());
  ASSERT_TRUE(tree.set_parent(1_node, dummy_parent(1)).ok());

  auto fourth = tree.add_leaf(dummy_leaf(3));
  ASSERT_TRUE(fourth.ok());
  EXPECT_EQ(*fourth, 3_leaf);
  EXPECT_EQ(tree.parent(3_node)->unmerged_leaves, (std::vector<LeafIndex>{3_leaf}));
  EXPECT_TRUE(tree.parent(1_node)->unmerged_leaves.empty());

  // Full: the tree doubles and the new root is blank, so only node 3 lists leaf 4.
  auto fifth = tree.add_leaf(dummy_leaf(4));
  ASSERT_TRUE(fifth.ok());
  EXPECT_EQ(*fifth, 4_leaf);
  EXPECT_EQ(tree.leaf_count(), 8u);
  EXPECT_TRUE(tree.blank(7_node));
  EXPECT_EQ(tree.parent(3_node)->unmerged_leaves, (std::vector<LeafIndex>{3_leaf}));

  // A hole left by a removal is filled first.
  ASSERT_TRUE(apply_remove(tree, RemoveProposal{1_leaf}).ok());
  EXPECT_EQ(tree.free_leaf(), 1_leaf);
  EXPECT_EQ(fresh_hash(tree), tree.tree_hash());
}

TEST(PublicTree, RemoveTruncatesToSmallestTreeHoldingTheRightmostMember) {
  struct Case {
    std::string pattern;
    LeafIndex removed;
    std::uint32_t leaves_after;
  };
  const std::vector<Case> cases{
      {"ABCDE___", 4_leaf, 4},                           // rightmost member 3: 4 > 3
      {"ABC_E___", 4_leaf, 4},                           // rightmost member 2
      {"AB__E___", 4_leaf, 2},                           // rightmost member 1
      {"A___E___", 4_leaf, 1}, {"ABCDEF__", 1_leaf, 8},  // nothing to truncate
      {"AB", 1_leaf, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " remove " + std::to_string(c.removed.value));
    PublicTree tree = tree_of(c.pattern);
    const Bytes before = tree.tree_hash();
    ASSERT_TRUE(apply_remove(tree, RemoveProposal{c.removed}).ok());
    EXPECT_EQ(tree.leaf_count(), c.leaves_after);
    EXPECT_NE(tree.tree_hash(), before);
    EXPECT_EQ(fresh_hash(tree), tree.tree_hash());
  }
  PublicTree tree = tree_of("AB");
  EXPECT_FALSE(apply_remove(tree, RemoveProposal{2_leaf}).ok());
  ASSERT_TRUE(apply_remove(tree, RemoveProposal{0_leaf}).ok());
  EXPECT_FALSE(apply_remove(tree, RemoveProposal{0_leaf}).ok());
}

TEST(PublicTree, CachedTreeHashFollowsEveryChange) {
  PublicTree tree;
  for (std::uint8_t i = 0; i < 13; ++i) ASSERT_TRUE(tree.add_leaf(dummy_leaf(i)).ok());
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
  // Each step touches one path; the cache must notice every one.
  ASSERT_TRUE(tree.set_parent(7_node, dummy_parent(7)).ok());
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
  ASSERT_TRUE(tree.set_parent(23_node, dummy_parent(23)).ok());
  ASSERT_TRUE(tree.add_leaf(dummy_leaf(20)).ok());  // leaf 13, unmerged at node 23
  EXPECT_EQ(tree.parent(23_node)->unmerged_leaves, (std::vector<LeafIndex>{13_leaf}));
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
  ASSERT_TRUE(tree.set_leaf(5_leaf, dummy_leaf(21)).ok());
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
  ASSERT_TRUE(tree.blank_direct_path(2_leaf).ok());
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
  ASSERT_TRUE(apply_update(tree, 9_leaf, UpdateProposal{dummy_leaf(22)}).ok());
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
  for (LeafIndex i : {13_leaf, 12_leaf, 11_leaf, 10_leaf, 9_leaf, 8_leaf})
    ASSERT_TRUE(apply_remove(tree, RemoveProposal{i}).ok());
  EXPECT_EQ(tree.leaf_count(), 8u);
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
  // A copy keeps a valid cache of its own.
  PublicTree copy = tree;
  ASSERT_TRUE(copy.set_leaf(0_leaf, dummy_leaf(23)).ok());
  EXPECT_NE(copy.tree_hash(), tree.tree_hash());
  EXPECT_EQ(tree.tree_hash(), fresh_hash(tree));
}

TEST(PublicTree, TreeHashWithoutLeavesMatchesTheTreeWithThemGone) {
  PublicTree tree = tree_of("ABCDEFG_");
  ASSERT_TRUE(tree.set_parent(11_node, dummy_parent(11, {4_leaf, 5_leaf, 6_leaf})).ok());
  ASSERT_TRUE(tree.set_parent(9_node, dummy_parent(9, {5_leaf})).ok());
  PublicTree gone = tree;
  ASSERT_TRUE(gone.blank_node(10_node).ok());
  ASSERT_TRUE(gone.blank_node(12_node).ok());
  ASSERT_TRUE(gone.set_parent(11_node, dummy_parent(11, {4_leaf})).ok());
  ASSERT_TRUE(gone.set_parent(9_node, dummy_parent(9)).ok());
  const std::vector<LeafIndex> removed{5_leaf, 6_leaf};
  EXPECT_EQ(tree.tree_hash_without(11_node, removed), gone.tree_hash(11_node));
  EXPECT_EQ(tree.tree_hash_without(3_node, removed), tree.tree_hash(3_node));
}

TEST(PublicTree, ShapeChecksOnLoad) {
  const Node leaf{dummy_leaf(1)};
  const Node parent{dummy_parent(1)};
  const std::vector<std::pair<std::string, RatchetTree>> bad{
      {"empty", {}},
      {"trailing blank", {leaf, std::nullopt}},
      {"leaf at parent position", {leaf, leaf, leaf}},
      {"parent at leaf position", {parent}},
  };
  for (const auto& [name, nodes] : bad) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(PublicTree::from_nodes(nodes).ok());
  }
  // A tree ending in a parent still pads to a full tree.
  auto padded = PublicTree::from_nodes({leaf, std::nullopt, leaf, std::nullopt, leaf, parent});
  ASSERT_TRUE(padded.ok());
  EXPECT_EQ(padded->leaf_count(), 4u);
  EXPECT_EQ(padded->to_nodes().size(), 6u);
  EXPECT_FALSE(PublicTree::decode(Bytes{0x00}).ok());
  EXPECT_FALSE(PublicTree::decode(Bytes{0x05, 0x01}).ok());
}

TEST(PublicTree, IndexTracksKeysAcrossChanges) {
  PublicTree tree = tree_of("ABC");
  EXPECT_EQ(tree.index().find_encryption_key(Bytes(32, 'B')), std::optional<NodeIndex>(2_node));
  EXPECT_FALSE(tree.index().find_encryption_key(Bytes(32, 'B'), 2_node).has_value());
  ASSERT_TRUE(tree.set_leaf(1_leaf, dummy_leaf('Z')).ok());
  EXPECT_FALSE(tree.index().find_encryption_key(Bytes(32, 'B')).has_value());
  EXPECT_FALSE(tree.index().has_duplicate_keys());
  ASSERT_TRUE(tree.set_parent(1_node, ParentNode{Bytes(32, 'A'), {}, {}}).ok());
  EXPECT_TRUE(tree.index().has_duplicate_keys());
  ASSERT_TRUE(tree.blank_node(1_node).ok());
  EXPECT_FALSE(tree.index().has_duplicate_keys());
  EXPECT_EQ(tree.index().credential_users(1), 3u);
}

// A loaded tree is filled in bulk; it must answer as one built node by node,
// and a copy of it must change without changing it (the index is shared).
TEST(PublicTree, LoadedTreeMatchesBuiltOneAndCopiesChangeApart) {
  PublicTree built;
  for (std::uint8_t tag : {'A', 'B', 'C', 'D', 'E'}) ASSERT_TRUE(built.add_leaf(dummy_leaf(tag)).ok());
  ASSERT_TRUE(built.blank_node(2_node).ok());
  ASSERT_TRUE(built.set_parent(5_node, dummy_parent(9, {3_leaf})).ok());
  auto loaded = PublicTree::from_nodes(built.to_nodes());
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->leaf_count(), built.leaf_count());
  EXPECT_EQ(loaded->member_count(), built.member_count());
  EXPECT_EQ(loaded->free_leaf(), built.free_leaf());
  for (NodeIndex x{0}; x.value < built.node_width(); ++x.value) {
    EXPECT_EQ(loaded->has_content(x), built.has_content(x)) << x;
    EXPECT_EQ(loaded->resolution(x), built.resolution(x)) << x;
    if (const Bytes* key = built.encryption_key(x)) {
      EXPECT_EQ(loaded->index().find_encryption_key(*key), std::optional<NodeIndex>(x)) << x;
    }
  }
  EXPECT_EQ(loaded->index().credential_users(1), 4u);

  PublicTree copy = *loaded;
  ASSERT_TRUE(copy.set_leaf(0_leaf, dummy_leaf('Z')).ok());
  ASSERT_TRUE(copy.blank_node(5_node).ok());
  EXPECT_EQ(loaded->index().find_encryption_key(Bytes(32, 'A')), std::optional<NodeIndex>(0_node));
  EXPECT_TRUE(loaded->index().find_encryption_key(*built.encryption_key(5_node)).has_value());
  EXPECT_FALSE(loaded->index().find_encryption_key(Bytes(32, 'Z')).has_value());
  EXPECT_FALSE(copy.index().find_encryption_key(Bytes(32, 'A')).has_value());
  EXPECT_FALSE(copy.index().find_encryption_key(*built.encryption_key(5_node)).has_value());
  EXPECT_EQ(copy.index().find_encryption_key(Bytes(32, 'Z')), std::optional<NodeIndex>(0_node));
  EXPECT_EQ(copy.member_count(), loaded->member_count());
}

// A loaded tree's keys are sorted once and later changes kept beside them:
// a loaded key taken out and put back, a key added that a loaded node also
// holds, the lowest index of a key held twice, and loaded nodes that no tree
// holds any more (the copy outlives the tree it was taken from).
TEST(PublicTree, LoadedIndexAnswersThroughLaterChanges) {
  PublicTree tree;
  {
    const PublicTree loaded = tree_of("ABCD");
    tree = loaded;
  }
  ASSERT_TRUE(tree.set_leaf(1_leaf, dummy_leaf('Z')).ok());
  EXPECT_FALSE(tree.index().find_encryption_key(Bytes(32, 'B')).has_value());
  EXPECT_EQ(tree.index().find_encryption_key(Bytes(32, 'Z')), std::optional<NodeIndex>(2_node));
  ASSERT_TRUE(tree.set_leaf(1_leaf, dummy_leaf('B')).ok());
  EXPECT_EQ(tree.index().find_encryption_key(Bytes(32, 'B')), std::optional<NodeIndex>(2_node));
  EXPECT_FALSE(tree.index().find_encryption_key(Bytes(32, 'Z')).has_value());
  EXPECT_FALSE(tree.index().has_duplicate_keys());
  // The node put back goes again, and is freed: the loaded key it matched
  // stays out without anything viewing the freed node.
  ASSERT_TRUE(tree.set_leaf(1_leaf, dummy_leaf('Y')).ok());
  EXPECT_FALSE(tree.index().find_encryption_key(Bytes(32, 'B')).has_value());
  ASSERT_TRUE(tree.set_leaf(1_leaf, dummy_leaf('B')).ok());
  EXPECT_EQ(tree.index().find_encryption_key(Bytes(32, 'B')), std::optional<NodeIndex>(2_node));

  ASSERT_TRUE(tree.set_leaf(3_leaf, dummy_leaf('A')).ok());
  EXPECT_TRUE(tree.index().has_duplicate_keys());
  EXPECT_EQ(tree.index().find_encryption_key(Bytes(32, 'A')), std::optional<NodeIndex>(0_node));
  EXPECT_EQ(tree.index().find_encryption_key(Bytes(32, 'A'), 0_node), std::optional<NodeIndex>(6_node));
  EXPECT_EQ(tree.index().find_signature_key(Bytes(32, 'A' ^ 0x80), 3_leaf), std::optional<LeafIndex>(0_leaf));
  ASSERT_TRUE(tree.blank_node(0_node).ok());
  EXPECT_EQ(tree.index().find_encryption_key(Bytes(32, 'A')), std::optional<NodeIndex>(6_node));
  EXPECT_FALSE(tree.index().has_duplicate_keys());
  EXPECT_EQ(tree.index().credential_users(1), 3u);
}

// A loaded tree builds its index when first asked, from the nodes it holds
// then: changes made before (here to a copy, taken while neither tree had
// an index) are in it, and changes after it are tracked as usual.
TEST(PublicTree, LoadedIndexIsBuiltFromTheNodesHeldWhenFirstAsked) {
  const PublicTree loaded = tree_of("ABCD");
  PublicTree changed = loaded;
  ASSERT_TRUE(changed.set_leaf(1_leaf, dummy_leaf('Z')).ok());
  ASSERT_TRUE(changed.blank_node(0_node).ok());
  EXPECT_EQ(changed.index().find_encryption_key(Bytes(32, 'Z')), std::optional<NodeIndex>(2_node));
  EXPECT_FALSE(changed.index().find_encryption_key(Bytes(32, 'B')).has_value());
  EXPECT_FALSE(changed.index().find_signature_key(Bytes(32, 'A' ^ 0x80)).has_value());
  EXPECT_EQ(changed.index().credential_users(1), 3u);
  EXPECT_EQ(loaded.index().find_encryption_key(Bytes(32, 'B')), std::optional<NodeIndex>(2_node));
  EXPECT_EQ(loaded.index().find_encryption_key(Bytes(32, 'A')), std::optional<NodeIndex>(0_node));
  EXPECT_FALSE(loaded.index().find_encryption_key(Bytes(32, 'Z')).has_value());

  ASSERT_TRUE(changed.set_leaf(0_leaf, dummy_leaf('A')).ok());
  EXPECT_EQ(changed.index().find_signature_key(Bytes(32, 'A' ^ 0x80)), std::optional<LeafIndex>(0_leaf));
  EXPECT_EQ(changed.index().credential_users(1), 4u);
}

}  // namespace
}  // namespace mls::treekem
