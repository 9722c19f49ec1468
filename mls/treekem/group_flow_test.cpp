// TreeKEM between our own members: every commit is processed by every other
// member, who must agree on the commit secret and hold keys matching the tree.

#include <gtest/gtest.h>

#include "mls/treekem/test_members.h"
#include "mls/treekem/tree_validation.h"

namespace mls::treekem {
namespace {

using testing::TestGroup;

std::vector<std::string> names(int first, int count) {
  std::vector<std::string> out;
  for (int i = first; i < first + count; ++i) out.push_back("member " + std::to_string(i));
  return out;
}

TEST(GroupFlow, MembersAgreeThroughAddsUpdatesAndRemoves) {
  TestGroup group;
  EXPECT_EQ(group.add(0, names(1, 4)), (std::vector<LeafIndex>{1, 2, 3, 4}));
  EXPECT_EQ(group.tree().leaf_count(), 8u);
  group.commit(3);
  group.add(1, names(5, 2));
  group.update(2, 4);
  group.remove(1, 6);
  // The hole at leaf 1 is filled first; unmerged leaves appear at the parents above it.
  EXPECT_EQ(group.add(5, names(7, 1)), (std::vector<LeafIndex>{1}));
  group.commit(2);
  group.remove(6, 0);
  group.remove(5, 0);
  EXPECT_EQ(group.tree().leaf_count(), 8u);
  group.remove(4, 0);
  EXPECT_EQ(group.tree().leaf_count(), 4u);
  group.commit(1);
}

TEST(GroupFlow, NewMembersAreLeftOutOfTheEncryption) {
  TestGroup group;
  group.add(0, names(1, 3));
  group.commit(1);
  // Leaves 4 and 5 join in this commit and leaf 3 commits. The root is on
  // leaf 3's filtered direct path only because of the new members.
  PublicTree tree = group.tree();
  std::vector<LeafIndex> added;
  for (const auto& name : names(4, 2)) {
    auto m = testing::make_member(name);
    added.push_back(*apply_add(tree, AddProposal{KeyPackage{1, 1, {}, m.leaf, {}, {}}}));
  }
  CommitPathInput input = group.commit_input(3, added);
  auto created = create_update_path(tree, input);
  ASSERT_TRUE(created.ok());
  const auto steps = tree.filtered_path(3);
  ASSERT_EQ(steps.size(), created->path.nodes.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(created->path.nodes[i].encrypted_path_secret.size(),
              tree.resolution(steps[i].copath_child, added).size());
  }
  // The root stays on the path for the new members' sake, with nothing encrypted to them.
  EXPECT_EQ(steps.back().node, 7u);
  EXPECT_EQ(steps.back().copath_child, 11u);
  EXPECT_TRUE(created->path.nodes.back().encrypted_path_secret.empty());

  // An old member decrypts; the new members get their secret through the Welcome instead.
  auto old_member =
      process_update_path(tree, created->path, ReceivePathInput{3, 0, group.keys(0), input.group_context, added});
  ASSERT_TRUE(old_member.ok()) << old_member.error();
  EXPECT_EQ(old_member->commit_secret, created->commit_secret);
  const Secret* welcome = welcome_path_secret(*created, 4);
  ASSERT_NE(welcome, nullptr);
  EXPECT_EQ(welcome, welcome_path_secret(*created, 5));
  // Processing with the wrong idea of who is new miscounts the ciphertexts.
  EXPECT_FALSE(
      process_update_path(tree, created->path, ReceivePathInput{3, 0, group.keys(0), input.group_context, {}}).ok());
}

TEST(GroupFlow, ExternalJoinerTakesTheFreeLeaf) {
  TestGroup group;
  group.add(0, names(1, 3));
  ASSERT_EQ(group.tree().member_count(), group.tree().leaf_count());
  PublicTree tree = group.tree();
  auto room = tree.make_room();
  ASSERT_TRUE(room.ok());
  EXPECT_EQ(*room, 4u);
  EXPECT_EQ(tree.leaf_count(), 8u);
  EXPECT_TRUE(tree.blank(tree::leaf_to_node(*room)));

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
  auto created = group.commit(0);
  EXPECT_TRUE(created.path.nodes.empty());
  EXPECT_TRUE(created.path.leaf_node.parent_hash.empty());
  EXPECT_EQ(created.commit_secret.size(), crypto::kHashSize);
}

TEST(GroupFlow, GivenLeafSecretGivesTheSameKeysAndCommitSecret) {
  TestGroup group;
  group.add(0, names(1, 2));
  const Secret leaf_secret(Bytes(crypto::kHashSize, 0x2a));
  auto a = create_update_path(group.tree(), group.commit_input(1), leaf_secret);
  auto b = create_update_path(group.tree(), group.commit_input(1), leaf_secret);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->commit_secret, b->commit_secret);
  EXPECT_EQ(a->tree, b->tree);
  EXPECT_NE(a->path, b->path);  // HPKE encryption is randomized
}

TEST(GroupFlow, LargeGroupStaysConsistent) {
  // Two hundred members in one commit; then a commit from the far side that
  // must reach the members whose parents are still blank, and a removal.
  TestGroup group;
  const auto added = group.add(0, names(1, 199));
  EXPECT_EQ(group.tree().leaf_count(), 256u);
  EXPECT_EQ(group.tree().member_count(), 200u);
  group.commit(added.back());
  group.remove(150, 7);
  EXPECT_EQ(group.tree().member_count(), 199u);
}

}  // namespace
}  // namespace mls::treekem
