// The official tree-operations.json and tree-validation.json vectors.

#include <gtest/gtest.h>

#include "mls/crypto/suite.h"
#include "mls/testing/fixture_reason.h"
#include "mls/testing/vectors.h"
#include "mls/treekem/leaf_validation.h"
#include "parent_hash.h"
#include "mls/treekem/public_tree.h"
#include "mls/treekem/tree_proposals.h"
#include "mls/treekem/tree_validation.h"

namespace mls::treekem {
namespace {

using namespace tree::literals;

using testing::hex;

// Dispatches on the proposal's variant: an Add discards the index it was placed at, only an Update
// uses the sender, and any other proposal kind fails with a fixture reason, which the ASSERT in
// TreeOperations turns into a test failure.
Status apply(PublicTree& tree, LeafIndex sender, const Proposal& proposal) {
  if (const auto* add = std::get_if<AddProposal>(&proposal.content)) {
    auto placed = apply_add(tree, *add);
    if (!placed) return placed.error();
    return {};
  }
  if (const auto* update = std::get_if<UpdateProposal>(&proposal.content)) return apply_update(tree, sender, *update);
  if (const auto* remove = std::get_if<RemoveProposal>(&proposal.content)) return apply_remove(tree, *remove);
  return fail(mls::testing::FixtureReason::not_a_tree_proposal);
}

// For each case the tree must decode and hash as listed, then after applying the single proposal
// its encoding and tree hash must both match the listed result.
TEST(TreeVectors, TreeOperations) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "tree-operations.json");
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    const auto& c = cases[n];
    auto tree = PublicTree::decode(hex(c["tree_before"]));
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_EQ(tree->tree_hash(), hex(c["tree_hash_before"]));

    auto proposal = decode_proposal(hex(c["proposal"]));
    ASSERT_TRUE(proposal.ok());
    ASSERT_TRUE(apply(*tree, c["proposal_sender"].get<LeafIndex>(), *proposal).ok());
    EXPECT_EQ(tree->encode(), hex(c["tree_after"]));
    EXPECT_EQ(tree->tree_hash(), hex(c["tree_hash_after"]));
  }
}

// Checks every node's tree hash and resolution against the case, then the parent hashes, the
// unmerged lists and the whole tree validation under the case's group id.
TEST(TreeVectors, TreeValidation) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "tree-validation.json");
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    const auto& c = cases[n];
    auto tree = PublicTree::decode(hex(c["tree"]));
    ASSERT_TRUE(tree.ok()) << tree.error();
    // One hash per node is required, so the per-node loop below indexes only within the arrays.
    ASSERT_EQ(c["tree_hashes"].size(), tree->node_width());
    for (NodeIndex x{0}; x.value < tree->node_width(); ++x.value) {
      SCOPED_TRACE("node " + std::to_string(x.value));
      EXPECT_EQ(tree->tree_hash(x), hex(c["tree_hashes"][x.value]));
      EXPECT_EQ(tree->resolution(x), c["resolutions"][x.value].get<std::vector<NodeIndex>>());
    }
    EXPECT_TRUE(verify_parent_hashes(*tree).ok());
    EXPECT_TRUE(verify_unmerged_leaves(*tree).ok());

    GroupContext group;
    group.group_id = hex(c["group_id"]);
    const Status valid = validate_tree(*tree, group);
    EXPECT_TRUE(valid.ok()) << valid.error();
    // The leaves sign the group id: another one breaks every update or commit leaf.
    group.group_id.push_back(0);
    // True when some leaf came from an update or a commit; a tree made only of key package leaves
    // must still validate under the altered group id, and any other tree must not.
    bool group_bound = false;
    for (LeafIndex i{0}; i.value < tree->leaf_count(); ++i.value) {
      const LeafNode* leaf = tree->leaf(i);
      if (leaf && leaf->leaf_node_source != LeafNodeSource::key_package) group_bound = true;
    }
    EXPECT_EQ(validate_tree(*tree, group).ok(), !group_bound);
  }
}

// Flips the low and the high bit of each byte of one tree in turn; every variant that still
// decodes must be refused, must hash differently, and must survive computing every leaf's filtered
// path.
TEST(TreeVectors, DamagedTreesFailWithoutHarm) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "tree-validation.json");
  // The smallest tree with a non-blank parent keeps this quick.
  const nlohmann::json* chosen = nullptr;
  for (const auto& c : cases) {
    auto tree = PublicTree::decode(hex(c["tree"]));
    ASSERT_TRUE(tree.ok());
    bool has_parent = false;
    // Odd node indices are the parent nodes.
    for (NodeIndex x{1}; x.value < tree->node_width(); x.value += 2) has_parent = has_parent || !tree->blank(x);
    // Compares hex string lengths, so the chosen case is the one with the fewest encoded bytes.
    if (has_parent && (!chosen || c["tree"].get<std::string>().size() < (*chosen)["tree"].get<std::string>().size())) {
      chosen = &c;
    }
  }
  ASSERT_NE(chosen, nullptr);
  const auto& c = *chosen;
  const Bytes good = hex(c["tree"]);
  GroupContext group;
  group.group_id = hex(c["group_id"]);
  // Every byte is covered by a signature or a parent hash, so no damaged
  // tree that still decodes may pass; none may crash either.
  int decoded = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int flip : {0x01, 0x80}) {
      Bytes damaged = good;
      damaged[i] = static_cast<std::uint8_t>(damaged[i] ^ flip);
      auto tree = PublicTree::decode(damaged);
      // Damage the decoder already rejects is skipped; only decodable variants reach validation.
      if (!tree) continue;
      ++decoded;
      EXPECT_FALSE(validate_tree(*tree, group).ok()) << "byte " << i;
      EXPECT_NE(tree->tree_hash(), PublicTree::decode(good)->tree_hash());
      // The paths are discarded: this only shows that filtered_path runs on a damaged tree.
      for (LeafIndex l{0}; l.value < tree->leaf_count(); ++l.value) (void)tree->filtered_path(l);
    }
  }
  // Guards against a run in which no variant decoded and nothing was checked.
  EXPECT_GT(decoded, 0);
}

}  // namespace
}  // namespace mls::treekem
