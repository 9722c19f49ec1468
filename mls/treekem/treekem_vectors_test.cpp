// The official treekem.json vectors.

#include <gtest/gtest.h>

#include <map>

#include "mls/crypto/suite.h"
#include "mls/testing/vectors.h"
#include "parent_hash.h"
#include "path_secret.h"
#include "mls/treekem/tree_validation.h"
#include "mls/treekem/treekem.h"

namespace mls::treekem {
namespace {

using namespace tree::literals;

using testing::hex;

// A member's private state: the keys it holds along its path and its signing key.
struct PrivateLeaf {
  PathKeys keys;
  Secret signature_key;
};

// Fills only the group id, epoch and confirmed transcript hash; the path functions set the tree
// hash themselves.
GroupContext context_of(const nlohmann::json& c) {
  GroupContext group;
  group.group_id = hex(c["group_id"]);
  group.epoch = c["epoch"].get<std::uint64_t>();
  group.confirmed_transcript_hash = hex(c["confirmed_transcript_hash"]);
  return group;
}

// Each leaf's private state, checked against the public tree.
std::map<LeafIndex, PrivateLeaf> private_leaves(const nlohmann::json& c, const PublicTree& tree) {
  std::map<LeafIndex, PrivateLeaf> out;
  for (const auto& p : c["leaves_private"]) {
    const auto index = p["index"].get<LeafIndex>();
    SCOPED_TRACE("private leaf " + std::to_string(index.value));
    PrivateLeaf leaf;
    // The leaf's own HPKE private key sits at the leaf's node index.
    EXPECT_TRUE(leaf.keys.set_private(tree::to_node(index), Secret(hex(p["encryption_priv"]))).ok());
    for (const auto& ps : p["path_secrets"]) {
      auto pair = node_key_pair(Secret(hex(ps["path_secret"])));
      EXPECT_TRUE(pair.ok());
      // A failed derivation is already recorded by the EXPECT above, so that node is left without
      // a key.
      if (pair) leaf.keys.set(ps["node"].get<NodeIndex>(), std::move(*pair));
    }
    // The held keys must agree with the public tree for this leaf.
    const Status consistent = leaf.keys.check(tree, index);
    EXPECT_TRUE(consistent.ok()) << consistent.error();
    leaf.signature_key = Secret(hex(p["signature_priv"]));
    auto signature_pub = crypto::signature_public_key(leaf.signature_key.view());
    // The private signing key must give the public key the tree shows for this leaf, which must
    // also be non-blank.
    EXPECT_TRUE(signature_pub.ok() && tree.leaf(index) && *signature_pub == tree.leaf(index)->signature_key);
    out.emplace(index, std::move(leaf));
  }
  return out;
}

// For each listed UpdatePath: merge it publicly and compare the tree hash and parent hashes, then
// let every other member with private state process it and reach the listed commit secret and the
// same merged tree.
TEST(TreeKemVectors, ReceivedPathsDecryptEverywhere) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "treekem.json");
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    const auto& c = cases[n];
    auto tree = PublicTree::decode(hex(c["ratchet_tree"]));
    ASSERT_TRUE(tree.ok());
    const GroupContext group = context_of(c);
    const auto leaves = private_leaves(c, *tree);

    for (const auto& u : c["update_paths"]) {
      const auto sender = u["sender"].get<LeafIndex>();
      SCOPED_TRACE("sender " + std::to_string(sender.value));
      auto path = decode_update_path(hex(u["update_path"]));
      ASSERT_TRUE(path.ok());
      auto merged = merge_update_path(*tree, sender, *path, group);
      ASSERT_TRUE(merged.ok()) << merged.error();
      EXPECT_EQ(merged->tree_hash(), hex(u["tree_hash_after"]));
      EXPECT_TRUE(verify_parent_hashes(*merged).ok());

      for (const auto& [me, leaf] : leaves) {
        // process_update_path refuses a receiver equal to the sender.
        if (me == sender) continue;
        SCOPED_TRACE("receiver " + std::to_string(me.value));
        // The tree before the merge is passed: process_update_path merges it itself. No new leaves
        // are excluded.
        auto received = process_update_path(*tree, *path, ReceivePathInput{sender, me, leaf.keys, group, {}});
        ASSERT_TRUE(received.ok()) << received.error();
        EXPECT_EQ(received->commit_secret.reveal(), hex(u["commit_secret"]));
        EXPECT_EQ(received->tree, *merged);
        EXPECT_TRUE(received->keys.check(received->tree, me).ok());
        // The key at the common ancestor comes from the listed path secret.
        auto expected = node_key_pair(Secret(hex(u["path_secrets"][me.value])));
        ASSERT_TRUE(expected.ok());
        // A null result means no key was stored at the ancestor.
        const auto* at_ancestor = received->keys.find(tree::common_ancestor(tree::to_node(me), tree::to_node(sender)));
        ASSERT_NE(at_ancestor, nullptr);
        EXPECT_EQ(at_ancestor->private_key, expected->private_key);
      }
    }
  }
}

// Builds a fresh path from each sender with a random leaf secret; the resulting tree must validate
// and every other member must derive the same commit secret, tree and group context.
TEST(TreeKemVectors, FreshPathsDecryptToOneCommitSecret) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "treekem.json");
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    const auto& c = cases[n];
    auto tree = PublicTree::decode(hex(c["ratchet_tree"]));
    ASSERT_TRUE(tree.ok());
    const GroupContext group = context_of(c);
    const auto leaves = private_leaves(c, *tree);

    for (const auto& u : c["update_paths"]) {
      const auto sender = u["sender"].get<LeafIndex>();
      SCOPED_TRACE("sender " + std::to_string(sender.value));
      // The sender's signing key is needed, so it must have private state; leaves.at would throw
      // otherwise.
      ASSERT_TRUE(leaves.count(sender));
      auto created = create_update_path(
          *tree, CommitPathInput{sender, *tree->leaf(sender), leaves.at(sender).signature_key, group, {}});
      ASSERT_TRUE(created.ok()) << created.error();
      EXPECT_TRUE(created->keys.check(created->tree, sender).ok());
      const Status valid = validate_tree(created->tree, group);
      EXPECT_TRUE(valid.ok()) << valid.error();

      for (const auto& [me, leaf] : leaves) {
        if (me == sender) continue;
        SCOPED_TRACE("receiver " + std::to_string(me.value));
        auto received = process_update_path(*tree, created->path, ReceivePathInput{sender, me, leaf.keys, group, {}});
        ASSERT_TRUE(received.ok()) << received.error();
        EXPECT_EQ(received->commit_secret, created->commit_secret);
        EXPECT_EQ(received->tree, created->tree);
        EXPECT_EQ(received->group_context, created->group_context);
      }
    }
  }
}

}  // namespace
}  // namespace mls::treekem
