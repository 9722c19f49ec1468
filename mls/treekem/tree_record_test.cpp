#include "mls/treekem/tree_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mls/codec/reasons.h"
#include "mls/common/reasons.h"
#include "mls/testing/verdict.h"
#include "mls/treekem/tree_proposals.h"

namespace mls::treekem {
namespace {

using namespace tree::literals;

using mls::testing::meets;
using mls::testing::Verdict;

LeafNode leaf_of(std::uint8_t tag) {
  LeafNode leaf;
  leaf.encryption_key = Bytes(32, tag);
  leaf.signature_key = Bytes(32, static_cast<std::uint8_t>(tag ^ 0x80));
  leaf.credential = Credential::basic(Bytes{tag, tag});
  leaf.signature = Bytes(64, tag);
  return leaf;
}

ParentNode parent_of(std::uint8_t tag, std::vector<LeafIndex> unmerged = {}) {
  return ParentNode{Bytes(32, static_cast<std::uint8_t>(0x40 | tag)), Bytes(32, tag), std::move(unmerged)};
}

// Thirteen members with parents, one of them listing an unmerged leaf, a
// blank leaf and an X.509 member: every kind of node the records hold.
PublicTree sample_tree() {
  PublicTree tree;
  for (std::uint8_t i = 0; i < 13; ++i) EXPECT_TRUE(tree.add_leaf(leaf_of(i)).ok());
  EXPECT_TRUE(tree.set_parent(7_node, parent_of(7)).ok());
  EXPECT_TRUE(tree.set_parent(23_node, parent_of(23, {12_leaf})).ok());
  EXPECT_TRUE(tree.blank_node(tree::to_node(5_leaf)).ok());
  LeafNode x509 = leaf_of(40);
  x509.credential = Credential{X509Credential{{Bytes{1, 2, 3}, Bytes{4}}}};
  x509.leaf_node_source = LeafNodeSource::commit;
  x509.parent_hash = Bytes(32, 9);
  EXPECT_TRUE(tree.set_leaf(6_leaf, x509).ok());
  return tree;
}

Bytes fresh_hash(const PublicTree& tree) {
  auto copy = PublicTree::decode(tree.encode());
  EXPECT_TRUE(copy.ok());
  return copy ? copy->tree_hash() : Bytes{};
}

const std::vector<std::uint32_t> kLevels{0, 1, 2, 3, 5, 31};

TEST(TreeRecord, BothFormsReadBackTheTreeAndItsLeaves) {
  const PublicTree tree = sample_tree();
  std::vector<std::pair<std::string, Bytes>> records{{"first form", tree.encode()}};
  for (std::uint32_t k : kLevels) records.emplace_back("hashes from level " + std::to_string(k), encode_tree_record(tree, k));
  for (const auto& [name, record] : records) {
    SCOPED_TRACE(name);
    auto back = decode_tree_record(record);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(*back == tree);
    EXPECT_EQ(back->tree_hash(), tree.tree_hash());

    auto leaves = read_record_leaves(record);
    ASSERT_TRUE(leaves.ok()) << leaves.error();
    EXPECT_EQ(leaves->leaf_count, tree.leaf_count());
    std::size_t at = 0;
    for (LeafIndex i{0}; i.value < tree.leaf_count(); ++i.value) {
      const LeafNode* leaf = tree.leaf(i);
      if (leaf == nullptr) continue;
      ASSERT_LT(at, leaves->leaves.size());
      const RecordLeaf& seen = leaves->leaves[at++];
      EXPECT_EQ(seen.index, i);
      EXPECT_TRUE(equal(seen.signature_key, leaf->signature_key));
      EXPECT_EQ(seen.credential_type, leaf->credential.type());
      auto credential = decode_credential(seen);
      ASSERT_TRUE(credential.ok());
      EXPECT_EQ(*credential, leaf->credential);
      const auto* basic = std::get_if<BasicCredential>(&leaf->credential.content);
      EXPECT_TRUE(equal(seen.identity, basic ? basic->identity : Bytes{}));
    }
    EXPECT_EQ(at, leaves->leaves.size());
  }
}

// Hashes read from a record sit above nodes whose hash is not known yet; a
// change below them must still reach them. A loaded tree writes the nodes it
// read by copying their bytes: the changed ones must be written anew.
TEST(TreeRecord, HashesAndNodesFromARecordFollowEveryChange) {
  const std::vector<std::pair<std::string, std::function<Status(PublicTree&)>>> changes{
      {"leaf replaced", [](PublicTree& t) { return t.set_leaf(2_leaf, leaf_of(50)); }},
      {"parent set", [](PublicTree& t) { return t.set_parent(9_node, parent_of(9)); }},
      {"path blanked", [](PublicTree& t) { return t.blank_direct_path(12_leaf); }},
      {"member added",
       [](PublicTree& t) -> Status {
         auto added = t.add_leaf(leaf_of(51));
         if (!added.ok()) return added.error();
         return {};
       }},
      {"members removed, tree truncated",
       [](PublicTree& t) -> Status {
         for (LeafIndex i : {12_leaf, 11_leaf, 10_leaf, 9_leaf, 8_leaf}) MLS_TRY(apply_remove(t, RemoveProposal{i}));
         return {};
       }},
      {"tree doubled",
       [](PublicTree& t) -> Status {
         for (std::uint8_t i = 0; i < 4; ++i) {
           auto added = t.add_leaf(leaf_of(static_cast<std::uint8_t>(60 + i)));
           if (!added.ok()) return added.error();
         }
         return {};
       }},
  };
  const PublicTree tree = sample_tree();
  for (std::uint32_t k : kLevels) {
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(name + ", hashes from level " + std::to_string(k));
      auto loaded = decode_tree_record(encode_tree_record(tree, k));
      ASSERT_TRUE(loaded.ok());
      ASSERT_TRUE(change(*loaded).ok());
      EXPECT_EQ(loaded->tree_hash(), fresh_hash(*loaded));
      auto rebuilt = PublicTree::from_nodes(loaded->to_nodes());
      ASSERT_TRUE(rebuilt.ok());
      EXPECT_EQ(encode_tree_record(*loaded, k), encode_tree_record(*rebuilt, k));
    }
  }
}

TEST(TreeRecord, DamagedRecordsAreRefusedByBothReaders) {
  const PublicTree tree = sample_tree();
  const Bytes good = encode_tree_record(tree, 2);
  // Where things are: the form byte, the tree's vector header, the first
  // node (present, a leaf, two keys of 32 bytes, then its credential type);
  // at the end the level byte, the hash list's header and the hashes.
  const std::size_t first_node = 1 + (std::size_t{1} << (good[1] >> 6));
  const std::size_t credential_type = first_node + 2 + 33 + 33;
  const std::size_t hashes = nodes_at_or_above(tree.leaf_count(), 2) * crypto::kHashSize;
  const std::size_t level = good.size() - hashes - 2 - 1;
  ASSERT_EQ(good[first_node], 1);
  ASSERT_EQ(good[first_node + 1], static_cast<std::uint8_t>(NodeType::leaf));
  ASSERT_EQ(good[credential_type + 1], static_cast<std::uint8_t>(CredentialType::basic));
  ASSERT_EQ(good[level], 2);

  auto changed = [&good](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  codec::Writer short_list;
  short_list.raw(BytesView(good).first(level + 1));
  short_list.opaque(BytesView(good).last(hashes).first(hashes - crypto::kHashSize));
  Bytes extended = good;
  extended.push_back(0);
  // The whole tree's reader tells the hashes that do not fit from a record
  // that does not decode; the leaves' reader only skips, so it cannot.
  const auto malformed = RecordReason::malformed_tree;
  const auto misfit = RecordReason::tree_hashes_misfit;
  const struct {
    std::string name;
    Bytes bytes;
    Verdict tree_refusal;
  } bad[] = {
      {"empty", {}, DecodeReason::truncated},  // the first form, an empty ratchet tree
      {"form byte alone", {kTreeRecordForm}, malformed},
      {"truncated", Bytes(good.begin(), good.end() - 1), malformed},
      {"trailing byte", extended, malformed},
      {"one hash short", short_list.take(), misfit},
      {"hashes of another level", changed(level, 1), misfit},
      {"parent at a leaf's position", changed(first_node + 1, static_cast<std::uint8_t>(NodeType::parent)), malformed},
      {"unknown credential type", changed(credential_type + 1, 7), malformed},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(meets(decode_tree_record(c.bytes), c.tree_refusal));
    EXPECT_TRUE(meets(read_record_leaves(c.bytes), malformed));
  }
}

}  // namespace
}  // namespace mls::treekem
