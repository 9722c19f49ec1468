/*
 * Tests SecretTree against the official secret-tree vectors, both receiving by jumping to a
 * generation and sending by stepping through each one. It also tests sender-data key derivation
 * and the reuse guard. Further tests cover lazy storage: which node secrets remain after given
 * senders start, how storage grows with senders in a huge tree, and which inputs create and the
 * key calls refuse. stored_nodes and started_leaves reduce a tree's maps to their key sets for
 * comparison.
 */
#include "mls/schedule/secret_tree.h"

#include <gtest/gtest.h>

#include <set>

#include "mls/crypto/suite.h"
#include "mls/schedule/message_keys.h"
#include "mls/schedule/reasons.h"
#include "mls/testing/fixture_reason.h"
#include "mls/testing/vectors.h"
#include "mls/testing/verdict.h"

namespace mls::schedule {
namespace {

using namespace tree::literals;

using testing::hex;
using testing::meets;

std::set<tree::NodeIndex> stored_nodes(const SecretTree& t) {
  std::set<tree::NodeIndex> out;
  for (const auto& [node, secret] : t.node_secrets()) out.insert(node);
  return out;
}

std::set<tree::LeafIndex> started_leaves(const SecretTree& t) {
  std::set<tree::LeafIndex> out;
  for (const auto& [leaf, pair] : t.ratchets()) out.insert(leaf);
  return out;
}

TEST(SecretTree, MatchesVectors) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "secret-tree.json");
  for (const auto& c : cases) {
    const auto& sd = c["sender_data"];
    // Each case first checks the sender-data key and nonce from its secret and ciphertext, apart
    // from the tree.
    const KeyAndNonce sender_data = derive_sender_data_keys(hex(sd["sender_data_secret"]), hex(sd["ciphertext"]));
    EXPECT_EQ(sender_data.key.reveal(), hex(sd["key"]));
    EXPECT_EQ(sender_data.nonce.reveal(), hex(sd["nonce"]));

    // The number of leaf entries in the vector gives the tree's leaf count.
    const auto leaf_count = static_cast<std::uint32_t>(c["leaves"].size());
    SCOPED_TRACE(std::to_string(leaf_count) + " leaves");
    const Bytes encryption_secret = hex(c["encryption_secret"]);
    // Receivers jump straight to each generation; senders step through all.
    auto receiver = SecretTree::create(encryption_secret, leaf_count);
    auto sender = SecretTree::create(encryption_secret, leaf_count);
    ASSERT_TRUE(receiver.ok() && sender.ok());
    for (tree::LeafIndex leaf{0}; leaf.value < leaf_count; ++leaf.value) {
      for (const auto& g : c["leaves"][leaf.value]) {
        const auto generation = g["generation"].get<std::uint32_t>();
        SCOPED_TRACE("leaf " + std::to_string(leaf.value) + " generation " + std::to_string(generation));
        for (const auto& [kind, name] : {std::pair{RatchetKind::handshake, std::string("handshake")},
                                         std::pair{RatchetKind::application, std::string("application")}}) {
          auto received = receiver->key_for(leaf, kind, generation);
          ASSERT_TRUE(received.ok()) << received.error();
          EXPECT_EQ(received->key.reveal(), hex(g[name + "_key"]));
          EXPECT_EQ(received->nonce.reveal(), hex(g[name + "_nonce"]));

          // Result needs a value before the loop, so it starts as a fixture error that the first
          // next_key replaces.
          Result<RatchetKey> sent = fail(mls::testing::FixtureReason::not_sent);
          do {
            sent = sender->next_key(leaf, kind);
            ASSERT_TRUE(sent.ok());
          } while (sent->generation < generation);
          EXPECT_EQ(sent->key.reveal(), hex(g[name + "_key"]));
          EXPECT_EQ(sent->nonce.reveal(), hex(g[name + "_nonce"]));
        }
      }
    }
    // Every leaf started: no node secret is left.
    EXPECT_TRUE(receiver->node_secrets().empty());
  }
}

TEST(SecretTree, SenderDataSampleIsAtMostNh) {
  const Secret sender_data_secret(Bytes(crypto::kHashSize, 7));
  const Bytes long_ciphertext(100, 0xAB);
  const Bytes sample(long_ciphertext.begin(), long_ciphertext.begin() + crypto::kHashSize);
  // Ciphertexts that agree in their first kHashSize bytes give the same key, so nothing past that
  // prefix is used.
  EXPECT_EQ(derive_sender_data_keys(sender_data_secret.view(), long_ciphertext).key,
            derive_sender_data_keys(sender_data_secret.view(), sample).key);
  const Bytes short_ciphertext(5, 0xAB);
  // A ciphertext shorter than kHashSize still yields a full-size key instead of failing.
  EXPECT_EQ(derive_sender_data_keys(sender_data_secret.view(), short_ciphertext).key.size(), crypto::kAeadKeySize);
}

TEST(SecretTree, ReuseGuardTouchesFirstFourBytes) {
  const Secret nonce(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  const Secret guarded = apply_reuse_guard(nonce, ReuseGuard{0xFF, 0x0F, 0xF0, 0x01});
  // Each of the first four nonce bytes is XORed with a guard byte, e.g. 0x01 ^ 0x0F = 0x0E and
  // 0x03 ^ 0x01 = 0x02; bytes 4 to 11 are unchanged.
  EXPECT_EQ(guarded.reveal(), (Bytes{0xFF, 0x0E, 0xF2, 0x02, 4, 5, 6, 7, 8, 9, 10, 11}));
}

// In an eight-leaf tree, reaching leaf 0 keeps the copath secrets 2, 5, 11
// and nothing on the path itself.
TEST(SecretTree, KeepsOnlyUnconsumedSecrets) {
  auto t = SecretTree::create(Bytes(crypto::kHashSize, 1), 8);
  ASSERT_TRUE(t.ok());
  // A fresh eight-leaf tree holds only the root, node 7.
  EXPECT_EQ(stored_nodes(*t), (std::set<tree::NodeIndex>{7_node}));

  ASSERT_TRUE(t->key_for(0_leaf, RatchetKind::application, 0).ok());
  EXPECT_EQ(stored_nodes(*t), (std::set<tree::NodeIndex>{2_node, 5_node, 11_node}));
  EXPECT_EQ(started_leaves(*t), (std::set<tree::LeafIndex>{0_leaf}));

  ASSERT_TRUE(t->next_key(1_leaf, RatchetKind::handshake).ok());
  // Leaf 1's node 2 was already stored, so starting it only removes node 2.
  EXPECT_EQ(stored_nodes(*t), (std::set<tree::NodeIndex>{5_node, 11_node}));

  ASSERT_TRUE(t->key_for(6_leaf, RatchetKind::handshake, 3).ok());
  // Leaf 6 is node 12 under stored node 11: 11 splits into 9 and 13, then 13 into 12 and 14, which
  // leaves 9 and 14 and removes 11.
  EXPECT_EQ(stored_nodes(*t), (std::set<tree::NodeIndex>{5_node, 9_node, 14_node}));
  EXPECT_EQ(started_leaves(*t), (std::set<tree::LeafIndex>{0_leaf, 1_leaf, 6_leaf}));
}

TEST(SecretTree, GrowsWithSendersNotWithTreeSize) {
  constexpr std::uint32_t kLeaves = 1u << 20;
  auto t = SecretTree::create(Bytes(crypto::kHashSize, 1), kLeaves);
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE(t->key_for(tree::LeafIndex{kLeaves - 1}, RatchetKind::application, 0).ok());
  // One path through a 2^20-leaf tree leaves one copath secret per level, 20 in all.
  EXPECT_EQ(t->node_secrets().size(), 20u);
  ASSERT_TRUE(t->key_for(12345_leaf, RatchetKind::application, 0).ok());
  // The second walk starts from one of those 20 and adds at most one secret per level below it,
  // which keeps the total within 40.
  EXPECT_LE(t->node_secrets().size(), 40u);
}

TEST(SecretTree, RefusesBadInput) {
  const Bytes secret(crypto::kHashSize, 1);
  // Neither 0 nor 3 is a power of two.
  EXPECT_TRUE(meets(SecretTree::create(secret, 0), ScheduleReason::leaf_count));
  EXPECT_TRUE(meets(SecretTree::create(secret, 3), ScheduleReason::leaf_count));
  // Four leaves is valid, so only the 5-byte secret is at fault.
  EXPECT_TRUE(meets(SecretTree::create(Bytes(5, 1), 4), ScheduleReason::wrong_secret_size));
  EXPECT_TRUE(meets(SecretTree::create(secret, 4, RatchetPolicy{kMaxRetainedGenerations + 1, 1}),
                    ScheduleReason::ratchet_policy));

  auto t = SecretTree::create(secret, 4);
  ASSERT_TRUE(t.ok());
  // A four-leaf tree has leaves 0 to 3, so both calls refuse leaf 4.
  EXPECT_TRUE(meets(t->key_for(4_leaf, RatchetKind::application, 0), ScheduleReason::sender_outside));
  EXPECT_TRUE(meets(t->next_key(4_leaf, RatchetKind::handshake), ScheduleReason::sender_outside));
}

}  // namespace
}  // namespace mls::schedule
