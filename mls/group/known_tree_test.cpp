// Message loads with a KnownTree: a tree record whose text it holds is not
// walked again, and one that differs in any byte is walked as without it.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "group_test_support.h"
#include "mls/group/known_tree.h"
#include "mls/treekem/tree_record.h"

namespace mls::group {
namespace {

using testing::ThreeMembers;

constexpr std::uint8_t kTreeRecord = 2;

Bytes tree_key() {
  Bytes key{'G', kTreeRecord};
  const Bytes& id = testing::group_id();
  key.insert(key.end(), id.begin(), id.end());
  return key;
}

// Records are held in text as a request's state holds them: hex here.
std::size_t hex_size(std::string_view text) { return text.size() / 2; }
void hex_decode(std::string_view text, std::uint8_t* out) {
  const auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  for (std::size_t i = 0; i < text.size() / 2; ++i)
    out[i] = static_cast<std::uint8_t>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
}
std::string hex(BytesView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

// A request's store of `from`'s records, each in its own text kept in
// `texts` (which outlives it), the tree record changed by `change` first.
Store encoded(const Store& from, std::deque<std::string>& texts, const std::function<void(Bytes&)>& change = {}) {
  Store store;
  from.for_each([&](BytesView key, BytesView value) {
    Bytes bytes(value.begin(), value.end());
    if (change && equal(key, tree_key())) change(bytes);
    store.put_encoded(key, texts.emplace_back(hex(bytes)), Store::Decoder{hex_size, hex_decode});
  });
  return store;
}

MessageGroup known_load(const Store& store, KnownTree& known) {
  auto loaded = load_group_for_messages(store, testing::group_id(), known);
  EXPECT_TRUE(loaded.ok() && loaded->has_value()) << (loaded.ok() ? "absent" : loaded.error().description());
  return std::move(**loaded);
}

void expect_same_views(const std::vector<MemberView>& a, const std::vector<MemberView>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].leaf_index, b[i].leaf_index);
    EXPECT_EQ(a[i].credential_type, b[i].credential_type);
    EXPECT_TRUE(equal(a[i].identity, b[i].identity));
    EXPECT_TRUE(equal(a[i].signature_key, b[i].signature_key));
  }
}

// The members of the whole group, which holds its own tree.
void expect_members_of(const Group& whole, const std::vector<MemberView>& views) {
  const auto members = list_members(whole);
  ASSERT_EQ(members.size(), views.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    EXPECT_EQ(views[i].leaf_index, members[i].leaf_index);
    EXPECT_TRUE(equal(*basic_identity(views[i]), *basic_identity(members[i].credential)));
    EXPECT_TRUE(equal(views[i].signature_key, members[i].signature_key));
  }
}

// Requests of one sender in one epoch: sends and reads after sends, each
// with its own copy of the same text, walk the tree only the first time.
TEST(KnownTree, TheSameTextIsWalkedOnceAndServesSendsAndReads) {
  ThreeMembers fx;
  KnownTree known;
  std::deque<std::string> texts;
  std::uint64_t generation = 0;
  for (int request = 0; request < 3; ++request) {
    SCOPED_TRACE("send " + std::to_string(request));
    Store store = encoded(fx.bob.store, texts);
    MessageGroup group = known_load(store, known);
    if (request == 0) generation = known.generation();
    EXPECT_EQ(known.generation(), generation);
    EXPECT_TRUE(uses_known_tree(group, known));
    expect_members_of(*fx.bob.group, list_member_views(group));
    auto sent = encrypt_application_message(group, store, fx.bob.signer(), to_bytes("hi"));
    ASSERT_TRUE(sent.ok()) << sent.error();
    EXPECT_TRUE(receive_message(*fx.alice.group, fx.alice.store, *sent).ok());
    fx.bob.store = store.clone();  // the next request's state: only the message keys moved on
  }
  // A read needs the sender's leaf: its credential comes from the record.
  auto from_alice = encrypt_application_message(*fx.alice.group, fx.alice.store, fx.alice.signer(), to_bytes("yo"));
  ASSERT_TRUE(from_alice.ok());
  Store store = encoded(fx.bob.store, texts);
  MessageGroup group = known_load(store, known);
  EXPECT_EQ(known.generation(), generation);
  auto read = receive_message(group, store, *from_alice);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->sender_credential, fx.alice.credential);
}

// After a good record, one that differs in any byte is walked and checked
// as without a KnownTree; the good one is known again afterwards.
TEST(KnownTree, AnyOtherRecordIsWalkedAsWithoutIt) {
  ThreeMembers fx;
  const Bytes good = fx.bob.store.get(tree_key())->reveal();
  auto leaves = treekem::read_record_leaves(good);
  ASSERT_TRUE(leaves.ok());
  const std::size_t carol_key = static_cast<std::size_t>(leaves->leaves.back().signature_key.data() - good.data());
  // The nodes' vector header (1, 2 or 4 bytes) comes after the form byte.
  const std::size_t first_node = 1 + (std::size_t{1} << (good[1] >> 6));
  const struct {
    const char* name;
    std::function<void(Bytes&)> change;
    bool loads;
  } cases[] = {
      {"another tree of the same length", [&](Bytes& r) { r[carol_key] ^= 1; }, true},
      {"a malformed tree of the same length", [&](Bytes& r) { r[first_node] = 2; }, false},
      {"a shorter tree", [](Bytes& r) { r.pop_back(); }, false},
  };
  std::deque<std::string> texts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KnownTree known;
    {
      Store store = encoded(fx.bob.store, texts);
      known_load(store, known);
    }
    {
      Store other = encoded(fx.bob.store, texts, c.change);
      auto with_known = load_group_for_messages(other, testing::group_id(), known);
      auto without = load_group_for_messages(other, testing::group_id());
      ASSERT_EQ(without.ok(), c.loads);
      ASSERT_EQ(with_known.ok(), without.ok());
      if (c.loads) {
        EXPECT_TRUE(uses_known_tree(**with_known, known));
        const auto listed = list_member_views(**with_known);
        expect_same_views(listed, list_member_views(**without));
        EXPECT_FALSE(equal(listed.back().signature_key, list_members(*fx.bob.group).back().signature_key));
      } else {
        EXPECT_EQ(with_known.error().description(), without.error().description());
      }
    }
    Store again = encoded(fx.bob.store, texts);
    MessageGroup group = known_load(again, known);
    EXPECT_TRUE(uses_known_tree(group, known));
    expect_members_of(*fx.bob.group, list_member_views(group));
  }
}

// A tree record held as bytes, not text, has nothing to compare: walked.
TEST(KnownTree, ARecordHeldDecodedIsNotKept) {
  ThreeMembers fx;
  KnownTree known;
  MessageGroup group = known_load(fx.bob.store, known);
  EXPECT_FALSE(uses_known_tree(group, known));
  EXPECT_TRUE(known.places().empty());
  expect_members_of(*fx.bob.group, list_member_views(group));
}

}  // namespace
}  // namespace mls::group
