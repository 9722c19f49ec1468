/*
 * Tests PathKeys on a small TestGroup. The first test round-trips the key record, reads a
 * hand-built version 1 record, and checks that malformed variants fail. The second shows prune and
 * check following changes to the tree. The third checks that join_path_keys accepts only the
 * matching leaf key and refuses a wrong path secret or one claimed from the joiner itself.
 */
#include "mls/treekem/path_keys.h"

#include <gtest/gtest.h>

#include "test_members.h"

namespace mls::treekem {
namespace {

using namespace tree::literals;

using testing::TestGroup;

TEST(PathKeys, RecordRoundTripsAndRefusesDamage) {
  TestGroup group;
  group.add(0_leaf, {"a", "b", "c"});
  const PathKeys& keys = group.keys(2_leaf);
  ASSERT_EQ(keys.size(), 2u);  // leaf and root; node 5 stayed blank
  const Secret record = encode_path_keys(keys);
  auto back = decode_path_keys(record.view());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->entries().size(), keys.size());
  for (const auto& [x, pair] : keys.entries()) {
    ASSERT_NE(back->find(x), nullptr);
    EXPECT_EQ(back->find(x)->private_key, pair.private_key);
    EXPECT_EQ(back->find(x)->public_key, pair.public_key);
  }

  // Records of the first version, without public keys, still read: the
  // public keys come back derived.
  Bytes first_version{1, static_cast<std::uint8_t>(keys.size())};
  for (const auto& [x, pair] : keys.entries()) {
    // The node index is laid out big-endian in four bytes, the order u32 reads.
    const Bytes entry = {static_cast<std::uint8_t>(x.value >> 24), static_cast<std::uint8_t>(x.value >> 16),
                         static_cast<std::uint8_t>(x.value >> 8), static_cast<std::uint8_t>(x.value)};
    first_version.insert(first_version.end(), entry.begin(), entry.end());
    const BytesView priv = pair.private_key.view();
    first_version.insert(first_version.end(), priv.begin(), priv.end());
  }
  auto old = decode_path_keys(first_version);
  ASSERT_TRUE(old.ok()) << old.error();
  for (const auto& [x, pair] : keys.entries()) {
    ASSERT_NE(old->find(x), nullptr);
    EXPECT_EQ(old->find(x)->public_key, pair.public_key);
  }

  const Bytes good = record.reveal();
  // One current-version entry is a four-byte index followed by a private and a public key.
  constexpr std::size_t kEntry = 4 + crypto::kKemPrivateSize + crypto::kKemPublicSize;
  Bytes reordered = good;  // swap the first two node indices
  // Bytes 2 to 5 are the first entry's index, after the version and one-byte count. Swapping them
  // with the second entry's index leaves the indices descending.
  std::swap_ranges(reordered.begin() + 2, reordered.begin() + 6, reordered.begin() + 2 + kEntry);
  const std::vector<std::pair<std::string, Bytes>> bad{
      {"empty", {}},
      {"unknown version",
       [&] {
         Bytes b = good;
         // 3 is neither version 1 nor the current version.
         b[0] = 3;
         return b;
       }()},
      {"truncated", Bytes(good.begin(), good.end() - 1)},
      {"trailing byte",
       [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }()},
      {"count beyond the data",
       [&] {
         Bytes b = good;
         // The count byte is set well past the two entries present, so reading runs out of data.
         b[1] = 0x3f;
         return b;
       }()},
      {"nodes out of order", reordered},
  };
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    // Every damaged variant must be refused.
    EXPECT_FALSE(decode_path_keys(bytes).ok());
  }
}

TEST(PathKeys, PruneAndCheckFollowTheTree) {
  TestGroup group;
  group.add(0_leaf, {"a", "b", "c"});
  PublicTree tree = group.tree();
  // A clone is used so the later pruning leaves the group's own keys alone.
  PathKeys keys = group.keys(2_leaf).clone();
  ASSERT_TRUE(keys.check(tree, 2_leaf).ok());
  EXPECT_FALSE(keys.check(tree, 3_leaf).ok());  // off leaf 3's path

  // Member 3 updates: the parents above it blank, and leaf 2 loses those keys.
  ASSERT_TRUE(tree.blank_direct_path(3_leaf).ok());
  EXPECT_FALSE(keys.check(tree, 2_leaf).ok());
  keys.prune(tree, 2_leaf);
  EXPECT_EQ(keys.size(), 1u);
  EXPECT_TRUE(keys.check(tree, 2_leaf).ok());

  // A stale key for a node that now holds another public key goes too.
  PathKeys stale = group.keys(2_leaf).clone();
  // The root now holds a freshly generated public key, so leaf 2's old root key no longer matches.
  ASSERT_TRUE(tree.set_parent(tree.root(), ParentNode{crypto::generate_hpke_key_pair()->public_key, {}, {}}).ok());
  stale.prune(tree, 2_leaf);
  EXPECT_EQ(stale.find(tree.root()), nullptr);
  EXPECT_NE(stale.find(tree::to_node(2_leaf)), nullptr);
}

TEST(PathKeys, JoinNeedsMatchingSecrets) {
  TestGroup group;
  group.add(0_leaf, {"a", "b", "c"});
  const PublicTree& tree = group.tree();
  const Secret& leaf_key = group.member(3_leaf).encryption.private_key;
  // Member 3's leaf key only joins at leaf 3, and leaf 9 is outside the tree.
  EXPECT_TRUE(join_path_keys(tree, 3_leaf, leaf_key.clone(), std::nullopt).ok());
  EXPECT_FALSE(join_path_keys(tree, 2_leaf, leaf_key.clone(), std::nullopt).ok());
  EXPECT_FALSE(join_path_keys(tree, 9_leaf, leaf_key.clone(), std::nullopt).ok());
  const auto path_secret = [](LeafIndex committer) {
    // The secret is all 1 bytes of hash length and is unrelated to the group, so it cannot match
    // the tree.
    return std::optional<WelcomePathSecret>{WelcomePathSecret{committer, Secret(Bytes(crypto::kHashSize, 1))}};
  };
  EXPECT_FALSE(join_path_keys(tree, 3_leaf, leaf_key.clone(), path_secret(0_leaf)).ok());  // a wrong secret
  EXPECT_FALSE(join_path_keys(tree, 3_leaf, leaf_key.clone(), path_secret(3_leaf)).ok());  // from itself
}

}  // namespace
}  // namespace mls::treekem
