// TreeKEM between our own members: every commit is processed by every other
// member, who must agree on the commit secret and hold keys matching the tree.

#include <gtest/gtest.h>

#include "test_members.h"
#include "mls/treekem/tree_validation.h"

namespace mls::treekem {
namespace {

using namespace tree::literals;

using testing::TestGroup;

std::vector<std::string> names(int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back("member " + std::to_string(i));
  return out;
}

TEST(GroupFlow, MembersAgreeThroughAddsUpdatesAndRemoves) {
  TestGroup group;
  EXPECT_EQ(group.add(0_leaf, names(1, 4)), (std::vector<LeafIndex>{1_leaf, 2_leaf, 3_leaf, 4_leaf}));
  EXPECT_EQ(group.tree().leaf_count(), 8u);
  group.commit(3_leaf);
  group.add(1_leaf, names(5, 2));
  group.update(2_leaf, 4_leaf);
  group.remove(1_leaf, 6_leaf);
  // The hole at leaf 1 is filled first; unmerged leaves appear at the parents above it.
  EXPECT_EQ(group.add(5_leaf, names(7, 1)), (std::vector<LeafIndex>{1_leaf}));
  group.commit(2_leaf);
  group.remove(6_leaf, 0_leaf);
  group.remove(5_leaf, 0_leaf);
  EXPECT_EQ(group.tree().leaf_count(), 8u);
  group.remove(4_leaf, 0_leaf);
  EXPECT_EQ(group.tree().leaf_count(), 4u);
  group.commit(1_leaf);
}

TEST(GroupFlow, NewMembersAreLeftOutOfTheEncryption) {
  TestGroup group;
  group.add(0_leaf, names(1, 3));
  group.commit(1_leaf);
  // Leaves 4 and 5 join in this commit and leaf 3 commits. The root is on
  // leaf 3's filtered direct path only because of the new members.
  PublicTree tree = group.tree();
  std::vector<LeafIndex> added;
  for (const auto& name : names(4, 2)) {
    auto m = testing::make_member(name);
    added.push_back(*apply_add(tree, AddProposal{KeyPackage{1, 1, {}, m.leaf, {}, {}}}));
  }
  CommitPathInput input = group.commit_input(3_leaf, added);
  auto created = create_update_path(tree, input);
  ASSERT_TRUE(created.ok());
  const auto steps = tree.filtered_path(3_leaf);
  ASSERT_EQ(steps.size(), created->path.nodes.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(created->path.nodes[i].encrypted_path_secret.size(),
              tree.resolution(steps[i].copath_child, added).size());
  }
  // The root stays on the path for the new members' sake, with nothing encrypted to them.
  EXPECT_EQ(steps.back().node, 7_node);
  EXPECT_EQ(steps.back().copath_child, 11_node);
  EXPECT_TRUE(created->path.nodes.back().encrypted_path_secret.empty());

  // An old member decrypts; the new members get their secret through the Welcome instead.
  auto old_member = process_update_path(
      tree, created->path, ReceivePathInput{3_leaf, 0_leaf, group.keys(0_leaf), input.group_context, added});
  ASSERT_TRUE(old_member.ok()) << old_member.error();
  EXPECT_EQ(old_member->commit_secret, created->commit_secret);
  const Secret* welcome = welcome_path_secret(*created, 4_leaf);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome, welcome_path_secret(*created, 5_leaf));
  // Processing with the wrong idea of who is new miscounts the ciphertexts.
  EXPECT_FALSE(process_update_path(tree, created->path,
                                   ReceivePathInput{3_leaf, 0_leaf, group.keys(0_leaf), input.group_context, {}})
                   .ok());
}

TEST(GroupFlow, ExternalJoinerTakesTheFreeLeaf) {
  TestGroup group;
  group.add(0_leaf, names(1, 3));
  ASSERT_EQ(group.tree().member_count(), group.tree().leaf_count());
  PublicTree tree = group.tree();
  auto room = tree.make_room();
  ASSERT_TRUE(room.ok());
  EXPECT_EQ(*room, 4_leaf);
  EXPECT_EQ(tree.leaf_count(), 8u);
  EXPECT_TRUE(tree.blank(tree::to_node(*room)));

  const auto joiner = testing::make_member("joiner");
  const GroupContext next = group.next_context();
  auto created = create_update_path(tree, CommitPathInput{*room, joiner.leaf, joiner.signature.private_key, next, {}});
  ASSERT_TRUE(created.ok()) << created.error();
  EXPECT_TRUE(validate_tree(created->tree, created->group_context).ok());
  for (LeafIndex i : group.members()) {
    auto received = process_update_path(tree, created->path, ReceivePathInput{*room, i, group.keys(i), next, {}});
    ASSERT_TRUE(received.ok()) << received.error();
    EXPECT_EQ(received->commit_secret, created->commit_secret);
  }
  // Signing with a key other than the leaf's is refused up front.
  const auto other = testing::make_member("other");
  EXPECT_FALSE(
      create_update_path(tree, CommitPathInput{*room, joiner.leaf, other.signature.private_key, next, {}}).ok());
}

TEST(GroupFlow, SingleMemberPathIsEmpty) {
  TestGroup group;
  auto created = group.commit(0_leaf);
  EXPECT_TRUE(created.path.nodes.empty());
  EXPECT_TRUE(created.path.leaf_node.parent_hash.empty());
  EXPECT_EQ(created.commit_secret.size(), crypto::kHashSize);
}

TEST(GroupFlow, GivenLeafSecretGivesTheSameKeysAndCommitSecret) {
  TestGroup group;
  group.add(0_leaf, names(1, 2));
  const Secret leaf_secret(Bytes(crypto::kHashSize, 0x2a));
  auto a = create_update_path(group.tree(), group.commit_input(1_leaf), leaf_secret);
  auto b = create_update_path(group.tree(), group.commit_input(1_leaf), leaf_secret);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->commit_secret, b->commit_secret);
  EXPECT_EQ(a->tree, b->tree);
  EXPECT_NE(a->path, b->path);  // HPKE encryption is randomized
}

TEST(GroupFlow, LargeGroupStaysConsistent) {
  // Two hundred members in one commit; then a commit from the far side that
  // must reach the members whose parents are still blank, and a removal.
  TestGroup group;
  const auto added = group.add(0_leaf, names(1, 199));
  EXPECT_EQ(group.tree().leaf_count(), 256u);
  EXPECT_EQ(group.tree().member_count(), 200u);
  group.commit(added.back());
  group.remove(150_leaf, 7_leaf);
  EXPECT_EQ(group.tree().member_count(), 199u);
}

}  // namespace
}  // namespace mls::treekem
