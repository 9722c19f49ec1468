/*
 * Exercises encode_secret_tree and decode_secret_tree. A tree in mid-use must round-trip to
 * identical bytes and behave identically afterwards, and record size must follow the senders used.
 * Every truncation and many bit flips must be refused or read back exactly, and hand-built hostile
 * records must each fail with one specific reason. Verdict and meets compare a Result against an
 * expected acceptance or reason.
 */
#include "mls/schedule/secret_tree_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/common/reasons.h"
#include "mls/crypto/suite.h"
#include "mls/schedule/reasons.h"
#include "mls/testing/verdict.h"

namespace mls::schedule {
namespace {

using namespace tree::literals;

using mls::testing::meets;
using mls::testing::Verdict;

const Bytes kEncryptionSecret(crypto::kHashSize, 0x5A);

// An eight-leaf tree part way through an epoch: leaf 3 received out of order
// (generations 0..3 kept), leaf 5 has sent twice, the rest untouched.
SecretTree tree_in_use() {
  auto t = SecretTree::create(kEncryptionSecret, 8);
  EXPECT_TRUE(t.ok());
  // Asking for 4 first leaves earlier generations kept; asking for 2 then uses that kept key, so
  // later requests for 2 or 4 both report generation_used.
  EXPECT_TRUE(t->key_for(3_leaf, RatchetKind::application, 4).ok());
  EXPECT_TRUE(t->key_for(3_leaf, RatchetKind::application, 2).ok());
  EXPECT_TRUE(t->next_key(5_leaf, RatchetKind::handshake).ok());
  // The two sends use generations 0 and 1, so leaf 5's next send is generation 2.
  EXPECT_TRUE(t->next_key(5_leaf, RatchetKind::handshake).ok());
  return std::move(t).value();
}

TEST(SecretTreeCodec, RoundTripInTheMiddleOfUse) {
  SecretTree original = tree_in_use();
  const Secret record = encode_secret_tree(original);
  auto decoded = decode_secret_tree(record.view());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
  // Re-encoding the decoded tree must reproduce the record byte for byte.
  EXPECT_EQ(encode_secret_tree(*decoded), record);
  EXPECT_EQ(decoded->policy(), original.policy());

  // Both copies behave the same from here on, consumed keys included.
  struct Use {
    tree::LeafIndex leaf;
    RatchetKind kind;
    std::uint32_t generation;
    Verdict verdict;
  };
  const Verdict ok = Verdict::accepted();
  const Verdict used = ScheduleReason::generation_used;
  // On leaf 3, 1 is still kept and 5 is the next one, while 2 and 4 are spent. Leaf 3's handshake
  // ratchet has never been used, so 0 is fresh. Leaf 5's generation 1 was already sent, and leaves
  // 6 and 0 start from node secrets carried in the record.
  const Use uses[] = {
      {3_leaf, RatchetKind::application, 1, ok},   {3_leaf, RatchetKind::application, 2, used},
      {3_leaf, RatchetKind::application, 4, used}, {3_leaf, RatchetKind::application, 5, ok},
      {3_leaf, RatchetKind::handshake, 0, ok},     {5_leaf, RatchetKind::handshake, 1, used},
      {6_leaf, RatchetKind::application, 7, ok},   {0_leaf, RatchetKind::handshake, 0, ok},
  };
  for (const auto& u : uses) {
    SCOPED_TRACE("leaf " + std::to_string(u.leaf.value) + " generation " + std::to_string(u.generation));
    // Both trees get the same requests in the same order, so a key consumed in one must be
    // consumed in the other.
    auto a = original.key_for(u.leaf, u.kind, u.generation);
    auto b = decoded->key_for(u.leaf, u.kind, u.generation);
    ASSERT_TRUE(meets(a, u.verdict));
    ASSERT_TRUE(meets(b, u.verdict));
    if (a.ok()) {
      EXPECT_EQ(a->key, b->key);
      EXPECT_EQ(a->nonce, b->nonce);
    }
  }
  auto sent_a = original.next_key(5_leaf, RatchetKind::handshake);
  auto sent_b = decoded->next_key(5_leaf, RatchetKind::handshake);
  ASSERT_TRUE(sent_a.ok() && sent_b.ok());
  // The decoded tree resumes leaf 5's sending after the two sends made before encoding.
  EXPECT_EQ(sent_b->generation, 2u);
  EXPECT_EQ(sent_a->key, sent_b->key);
}

TEST(SecretTreeCodec, RecordSizeFollowsUseNotTreeSize) {
  auto t = SecretTree::create(kEncryptionSecret, tree::kMaxLeaves);
  ASSERT_TRUE(t.ok());
  // A fresh tree holds only its root secret, so the record stays small even at kMaxLeaves leaves.
  EXPECT_LT(encode_secret_tree(*t).size(), 64u);
  ASSERT_TRUE(t->key_for(77_leaf, RatchetKind::application, 0).ok());
  // 31 copath secrets plus one leaf's two ratchets.
  EXPECT_LT(encode_secret_tree(*t).size(), 31 * 40 + 200u);
  // The larger record must still pass from_parts' coverage check when it is read back.
  auto decoded = decode_secret_tree(encode_secret_tree(*t).view());
  ASSERT_TRUE(decoded.ok()) << decoded.error();
}

TEST(SecretTreeCodec, EveryTruncationFails) {
  const Secret record = encode_secret_tree(tree_in_use());
  for (std::size_t n = 0; n < record.size(); ++n) {
    // An empty record has no version byte.
    const Verdict refused = n == 0 ? RecordReason::unknown_version : RecordReason::malformed_secret_tree;
    // Each prefix runs out of bytes during some read.
    EXPECT_TRUE(meets(decode_secret_tree(record.view().first(n)), refused)) << "length " << n;
  }
}

// Flips in key material decode fine, flips in the structure fail; whatever
// is accepted is the one encoding of what was decoded, so a record read back
// is written back unchanged.
TEST(SecretTreeCodec, FlippedBytesAreRefusedOrReadExactly) {
  // reveal yields plain bytes, so single bytes can be garbled.
  const Bytes record = encode_secret_tree(tree_in_use()).reveal();
  std::size_t accepted = 0, refused = 0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    // The masks flip the lowest bit, the highest bit and the whole byte.
    for (const unsigned mask : {0x01u, 0x80u, 0xFFu}) {
      Bytes garbled = record;
      garbled[i] = static_cast<std::uint8_t>(garbled[i] ^ mask);
      auto decoded = decode_secret_tree(garbled);
      if (!decoded.ok()) {
        ++refused;
        continue;
      }
      ++accepted;
      // An accepted garble must re-encode to exactly the garbled bytes, so no two records decode
      // to the same tree.
      EXPECT_EQ(encode_secret_tree(*decoded).reveal(), garbled) << "flip " << mask << " at " << i;
    }
  }
  // Both counts must be nonzero: flips in key material get through, and flips in the structure do
  // not.
  EXPECT_GT(accepted, 0u);
  EXPECT_GT(refused, 0u);
}

// Hand-built records, each wrong in one way.
struct Hostile {
  std::string name;
  std::function<void(codec::Writer&)> write;
  Verdict verdict;
};

// The default max_behind 5 and max_ahead 1000 form a policy that these cases treat as valid.
void header(codec::Writer& w, std::uint32_t leaves, std::uint32_t behind = 5, std::uint32_t ahead = 1000) {
  w.u8(kSecretTreeRecordVersion);
  w.u32(leaves);
  w.u32(behind);
  w.u32(ahead);
}

// A node entry: the index, then kHashSize bytes of 1s.
void node(codec::Writer& w, std::uint32_t index) {
  w.u32(index);
  w.raw(Bytes(crypto::kHashSize, 1));
}

// Ratchet state in write_ratchet's layout, with fixed filler bytes for the secret, keys and
// nonces.
void ratchet(codec::Writer& w, std::uint32_t next, const std::vector<std::uint32_t>& kept) {
  w.u32(next);
  w.raw(Bytes(crypto::kHashSize, 2));
  w.varint(kept.size());
  for (auto g : kept) {
    w.u32(g);
    w.raw(Bytes(crypto::kAeadKeySize, 3));
    w.raw(Bytes(crypto::kAeadNonceSize, 4));
  }
}

// Leaf 0 of a two-leaf tree started, leaf 1 still a node secret.
void two_leaves_with(codec::Writer& w, std::uint32_t next, const std::vector<std::uint32_t>& kept) {
  header(w, 2);
  w.varint(1);
  // In a two-leaf tree node 2 is leaf 1's node, so its secret plus leaf 0's ratchets cover both
  // leaves once.
  node(w, 2);
  w.varint(1);
  w.u32(0);
  // Leaf 0's handshake ratchet carries the case's next generation and kept keys, and its
  // application ratchet is fresh.
  ratchet(w, next, kept);
  ratchet(w, 0, {});
}

TEST(SecretTreeCodec, HostileRecordsFail) {
  const std::vector<Hostile> cases = {
      {"valid control",
       [](auto& w) {
         // Next generation 7 with 2 and 5 kept is accepted, which shows that the helpers build a
         // valid record.
         two_leaves_with(w, 7, {2, 5});
       },
       Verdict::accepted()},
      {"unknown version", [](auto& w) { w.u8(2); }, RecordReason::unknown_version},
      {"leaf count not a power of two",
       [](auto& w) {
         // The entries parse, and from_parts then refuses the count of 3 before looking at node 3.
         header(w, 3);
         w.varint(1);
         node(w, 3);
         w.varint(0);
       },
       ScheduleReason::leaf_count},
      {"policy beyond bounds",
       [](auto& w) {
         // max_behind is one past kMaxRetainedGenerations, so decode refuses it right after the
         // header.
         header(w, 1, kMaxRetainedGenerations + 1);
         w.varint(1);
         node(w, 0);
         w.varint(0);
       },
       ScheduleReason::ratchet_policy},
      {"node outside the tree",
       [](auto& w) {
         header(w, 2);
         w.varint(1);
         // Two leaves have node indices 0 to 2, so 3 is past the width.
         node(w, 3);
         w.varint(0);
       },
       ScheduleReason::node_out_of_range},
      {"nodes out of order",
       [](auto& w) {
         header(w, 2);
         w.varint(2);
         node(w, 2);
         // Index 0 after 2 breaks the strictly increasing order; read_indexed fails and decode
         // reports malformed.
         node(w, 0);
         w.varint(0);
       },
       RecordReason::malformed_secret_tree},
      {"node below another",
       [](auto& w) {
         header(w, 2);
         w.varint(3);
         node(w, 0);
         // Node 1 is the root of two leaves and node 0 lies below it.
         node(w, 1);
         node(w, 2);
         w.varint(0);
       },
       ScheduleReason::node_below_another},
      {"leaf covered by nothing",
       [](auto& w) {
         header(w, 2);
         w.varint(1);
         // Node 0 covers only leaf 0, so the sum reaches 1 of 2.
         node(w, 0);
         w.varint(0);
       },
       ScheduleReason::leaves_uncovered},
      {"ratchet beside its leaf secret",
       [](auto& w) {
         header(w, 2);
         w.varint(2);
         node(w, 0);
         node(w, 2);
         // Node 0 is leaf 0's own node and leaf 0 also has ratchets; this is refused before
         // coverage, which would sum to 3.
         w.varint(1);
         w.u32(0);
         ratchet(w, 0, {});
         ratchet(w, 0, {});
       },
       ScheduleReason::leaf_held_twice},
      {"kept key outside the window", [](auto& w) { two_leaves_with(w, 20, {3}); },
       ScheduleReason::retained_outside_window},
      {"kept key for the newest generation", [](auto& w) { two_leaves_with(w, 7, {6}); },
       ScheduleReason::retained_outside_window},
      {"too many kept keys",
       [](auto& w) {
         // Six kept keys against max_behind 5: the sixth is refused while reading, before
         // from_state checks the window.
         two_leaves_with(w, 7, {0, 1, 2, 3, 4, 5});
       },
       ScheduleReason::too_many_retained},
      {"huge count, few bytes",
       [](auto& w) {
         header(w, 2);
         // The count is far beyond what the bytes hold; entries are read one at a time, so the
         // read fails at the second, missing entry.
         w.varint(codec::kMaxVarint);
         node(w, 1);
       },
       RecordReason::malformed_secret_tree},
      {"trailing byte",
       [](auto& w) {
         two_leaves_with(w, 7, {2, 5});
         // One extra byte after a valid record is caught by finished().
         w.u8(0);
       },
       RecordReason::malformed_secret_tree},
  };
  for (const auto& c : cases) {
    // Each case writes into a fresh writer, so no bytes carry over from the previous case.
    codec::Writer w;
    c.write(w);
    EXPECT_TRUE(meets(decode_secret_tree(w.bytes()), c.verdict)) << c.name;
  }
}

}  // namespace
}  // namespace mls::schedule
