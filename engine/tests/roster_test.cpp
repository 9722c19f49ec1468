/*
 * Tests roster(), approved_roster() and member_by_identity() on hand-built members. The helpers
 * build owned LeafMembers, turn them into the MemberView list the functions take, and write
 * approved lists as JSON trees of base64 identity and key entries. Sorting is checked against the
 * entry text, and approval is checked for order-free but exact matching and for the order in which
 * its errors are reported.
 */
#include "src/lib/roster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "src/lib/base64.h"
#include "tests/reference_json.h"

namespace engine {
namespace {

using reference::Json;

// The roster as a tree, or null when it failed.
Json parsed(const Outcome<std::string>& built) { return built.ok() ? *reference::parse_line(built.value()) : Json(); }

// The members as the group lists them: views into the owned ones.
std::vector<mls::MemberView> views(const std::vector<mls::LeafMember>& owned) {
  // Each view points into `owned`, so that vector must outlive the result; a temporary passed
  // inline, as in roster(views({...})), lives until the end of the whole expression, which covers
  // the call.
  std::vector<mls::MemberView> out;
  for (const auto& m : owned) {
    // A non-basic credential still gets a view, with an empty identity, so roster() sees it and
    // can reject the whole list rather than silently drop it.
    const auto* basic = std::get_if<mls::BasicCredential>(&m.credential.content);
    out.push_back(mls::MemberView{m.leaf_index, m.credential.type(),
                                  basic != nullptr ? mls::BytesView(basic->identity) : mls::BytesView{},
                                  m.signature_key});
  }
  return out;
}

// Whether approved_roster() takes the members for a request given as a tree.
Check approve(const std::vector<mls::LeafMember>& members, const Json& request) {
  // The tree is written out and read back as a request line, so approval goes through the same
  // Request::read path a real reply would.
  const std::string line = reference::write(request);
  auto read = Request::read(line);
  EXPECT_TRUE(read);
  auto approved = approved_roster(views(members), *read);
  // The error is passed through unchanged so callers can compare its text.
  if (!approved.ok()) return approved.error();
  return {};
}

mls::LeafMember member(std::uint32_t leaf, mls::Bytes identity, mls::Bytes key) {
  // The trailing {} leaves the member's last field at its default.
  return mls::LeafMember{mls::tree::LeafIndex{leaf}, mls::Credential::basic(std::move(identity)), std::move(key), {}};
}

mls::LeafMember x509_member(std::uint32_t leaf) {
  // A one-byte X509 certificate and a 32-byte key of 9s: the member exists only to reach the
  // non-basic path.
  return mls::LeafMember{
      mls::tree::LeafIndex{leaf}, mls::Credential{mls::X509Credential{{mls::Bytes{1}}}}, mls::Bytes(32, 9), {}};
}

Json entry(const mls::Bytes& identity, const mls::Bytes& key) {
  // The same shape roster() emits for each member: both fields base64 text.
  return {{"identity", base64_encode(identity)}, {"signature_key", base64_encode(key)}};
}

// '+' sorts before 'A' in ASCII, so the 0xf8 identity comes first although its bytes are larger
// than 0x00. A prefix comes before its longer identity, and equal identities fall back to the key,
// so k1 comes before k2.
TEST(Roster, SortedByBase64TextNotByBytes) {
  const mls::Bytes plus{0xf8, 0, 0};    // "+AAA"
  const mls::Bytes letter{0x00, 0, 0};  // "AAAA"
  const mls::Bytes prefix{'a', 'b', 'c'};
  const mls::Bytes longer{'a', 'b', 'c', 'd'};
  const mls::Bytes k1(32, 1), k2(32, 2);
  auto built = roster(views({member(0, letter, k1), member(1, longer, k1), member(2, plus, k1), member(3, prefix, k2),
                             member(4, prefix, k1)}));
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(parsed(built),
            Json::array({entry(plus, k1), entry(letter, k1), entry(prefix, k1), entry(prefix, k2), entry(longer, k1)}));
}

// Large rosters take another sort than small ones; its order must be the
// same: by the whole entry text, with identities sharing long prefixes,
// equal identities with different keys, and empty ones.
TEST(Roster, LargeRosterIsOrderedByWholeEntryTexts) {
  std::vector<mls::LeafMember> members;
  // A fixed seed makes the 400 members the same on every run.
  std::uint32_t state = 12345;
  const auto next_byte = [&state] {
    // Unsigned arithmetic wraps modulo 2^32, so the step never overflows.
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 16);
  };
  for (std::uint32_t i = 0; i < 400; ++i) {
    mls::Bytes identity;
    // Numbers repeat every 150, so some identities repeat: for example i = 1 and i = 301 both take
    // the second case with number 1.
    const std::string number = std::to_string(i % 150);
    switch (i % 4) {
      case 0:
        identity = mls::to_bytes("device-" + number);
        break;
      case 1:  // differing only past the compared bytes
        identity = mls::to_bytes(std::string(30, 'x') + number);
        break;
      case 2:  // empty, "+w==", "+/s="
        // i % 3 gives lengths 0, 1 or 2.
        identity = mls::Bytes(i % 3, 0xfb);
        break;
      default:
        // Between 1 and 20 generated bytes.
        for (std::uint32_t k = 0; k < 1 + i % 20; ++k) identity.push_back(next_byte());
    }
    mls::Bytes key(32);
    for (auto& b : key) b = next_byte();
    // Every seventh member gets a key of all 5s, so keys tie across different identities.
    if (i % 7 == 0) key.assign(32, 5);  // keys that tie too
    members.push_back(member(i, std::move(identity), std::move(key)));
  }
  std::vector<std::string> texts;
  for (const auto& m : members) {
    // Each entry is dumped to text; sorting those strings gives the order roster() must produce,
    // independent of how it sorts.
    texts.push_back(entry(std::get<mls::BasicCredential>(m.credential.content).identity, m.signature_key).dump());
  }
  std::sort(texts.begin(), texts.end());
  Json expected = Json::array();
  // Sorted texts are parsed back so the comparison is between trees, not spellings.
  for (const auto& t : texts) expected.push_back(Json::parse(t));

  auto built = roster(views(members));
  ASSERT_TRUE(built.ok());
  EXPECT_EQ(parsed(built), expected);
  // Members already in roster order give the same, and so do they with
  // only the last two swapped.
  std::vector<mls::LeafMember> in_order;
  // Members are rebuilt in roster order with leaf indices 0, 1, 2 and so on, which feeds the sort
  // input that is already sorted.
  for (const auto& e : expected) {
    in_order.push_back(member(static_cast<std::uint32_t>(in_order.size()),
                              *base64_decode(e["identity"].get<std::string>()),
                              *base64_decode(e["signature_key"].get<std::string>())));
  }
  EXPECT_EQ(parsed(roster(views(in_order))), expected);
  // Swapping only the last two gives input that is sorted except at its end.
  std::swap(in_order[in_order.size() - 1], in_order[in_order.size() - 2]);
  EXPECT_EQ(parsed(roster(views(in_order))), expected);

  // The approved list in another order is the same roster; one key changed is not.
  Json approved = expected;
  // Reversed, the approved list must still match, since approval ignores order.
  std::reverse(approved.begin(), approved.end());
  EXPECT_TRUE(approve(members, Json{{"approved_members", approved}}).ok());
  // One entry gets a key of all 6s; the list no longer matches the members.
  approved[17]["signature_key"] = base64_encode(mls::Bytes(32, 6));
  EXPECT_FALSE(approve(members, Json{{"approved_members", approved}}).ok());
}

TEST(Roster, NonBasicCredentialFailsTheWholeRoster) {
  // One X509 member beside a basic one is enough to fail the whole roster.
  auto built = roster(views({member(0, {1}, mls::Bytes(32, 1)), x509_member(1)}));
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(text(built.error()), "MLS operation rejected");
}

TEST(ApproveRoster, OrderFreeButExact) {
  const mls::Bytes alice{'a'}, bob{'b'};
  const mls::Bytes ka(32, 1), kb(32, 2);
  const std::vector<mls::LeafMember> members{member(0, alice, ka), member(1, bob, kb)};
  auto unpadded = entry(alice, ka);
  // Same identity spelled without base64 padding; approval compares text exactly, so it must not
  // match.
  unpadded["identity"] = "YQ";
  auto extra = entry(alice, ka);
  // An extra field makes the entry differ even though identity and key match.
  extra["note"] = "x";

  const struct {
    std::optional<Json> approved;  // nullopt: key absent
    const char* error;             // nullptr: approved
  } cases[] = {
      {Json::array({entry(alice, ka), entry(bob, kb)}), nullptr},
      {Json::array({entry(bob, kb), entry(alice, ka)}), nullptr},
      {Json::parse(R"([{"signature_key":")" + base64_encode(kb) + R"(","identity":"Yg=="},)" + entry(alice, ka).dump() +
                   "]"),
       nullptr},
      {std::nullopt, "Approved roster required"},
      {Json(nullptr), "Approved roster required"},
      {Json::object(), "Approved roster required"},
      {"[]", "Approved roster required"},
      {Json::array(), "Membership differs from locally approved devices"},
      {Json::array({entry(bob, kb)}), "Membership differs from locally approved devices"},
      {Json::array({entry(alice, ka), entry(bob, kb), entry(bob, kb)}),
       "Membership differs from locally approved devices"},
      {Json::array({unpadded, entry(bob, kb)}), "Membership differs from locally approved devices"},
      {Json::array({extra, entry(bob, kb)}), "Membership differs from locally approved devices"},
      {Json::array({entry(alice, ka), 1}), "Membership differs from locally approved devices"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh request; without the field, approval must report the roster as
    // required.
    Json request = {{"op", "commit.process"}};
    if (c.approved) request["approved_members"] = *c.approved;
    auto checked = approve(members, request);
    if (c.error == nullptr) {
      EXPECT_TRUE(checked.ok()) << (c.approved ? c.approved->dump() : "absent");
    } else {
      // ASSERT stops the test here, because the next line reads the error.
      ASSERT_FALSE(checked.ok()) << (c.approved ? c.approved->dump() : "absent");
      EXPECT_EQ(text(checked.error()), c.error) << (c.approved ? c.approved->dump() : "absent");
    }
  }
}

// Escapes, repeated keys and key order are the text's business, not the value's.
TEST(ApproveRoster, ComparesValuesNotTheirText) {
  const std::vector<mls::LeafMember> members{member(0, {'a'}, mls::Bytes(32, 0xff))};
  // A key of all 0xff bytes gives base64 full of '/', which JSON may escape.
  std::string key = base64_encode(mls::Bytes(32, 0xff));  // "////...8="
  std::string escaped_key;
  // Each '/' becomes "\/", which a JSON reader turns back into '/'.
  for (char c : key) escaped_key += c == '/' ? std::string("\\/") : std::string(1, c);
  const struct {
    std::string entry;
    bool approved;
  } cases[] = {
      {R"({"signature_key":")" + escaped_key + R"(","identity":"\u0059Q=="})", true},
      {R"({"identity":1,"signature_key":")" + key + R"(","identity":"YQ=="})", true},
      {R"({"identity":"YQ==","signature_key":")" + key + R"(","identity":"YQ"})", false},
      {R"({"identity":"YQ==","signature_key":")" + key + R"(","note":null})", false},
      {R"({"identity":"YQ==","signature_key":null})", false},
      {R"(["YQ==",")" + key + R"("])", false},
  };
  for (const auto& c : cases) {
    const std::string line = R"({"approved_members":[)" + c.entry + "]}";
    auto request = Request::read(line);
    // Every line must still read as a request; only approval may turn it down.
    ASSERT_TRUE(request) << line;
    EXPECT_EQ(approved_roster(views(members), *request).ok(), c.approved) << line;
  }
}

TEST(ApproveRoster, MissingRosterIsReportedBeforeAnUnbuildableRoster) {
  // An X509 member makes the roster unbuildable.
  const std::vector<mls::LeafMember> members{x509_member(0)};
  // With no approved list the missing list is reported, not the unbuildable roster.
  auto missing = approve(members, Json{{"op", "commit.process"}});
  EXPECT_EQ(text(missing.error()), "Approved roster required");
  // Once a list is present, building the roster fails before any comparison.
  auto unbuildable = approve(members, Json{{"approved_members", Json::array()}});
  EXPECT_EQ(text(unbuildable.error()), "MLS operation rejected");
}

TEST(MemberByIdentity, FirstBasicMatchOfExactBytes) {
  // Leaf 0 is not basic and is skipped. Leaf 1's identity only starts with 'a', so it does not
  // match. Leaves 2 and 3 both match, so the first, 2, is returned.
  const std::vector<mls::LeafMember> members{x509_member(0), member(1, {'a', 'b'}, mls::Bytes(32, 1)),
                                             member(2, {'a'}, mls::Bytes(32, 2)), member(3, {'a'}, mls::Bytes(32, 3))};
  const mls::Bytes a{'a'};
  // An uppercase letter does not match: bytes are compared exactly.
  const mls::Bytes none{'A'};
  const auto viewed = views(members);
  ASSERT_NE(member_by_identity(viewed, a), nullptr);
  EXPECT_EQ(member_by_identity(viewed, a)->leaf_index, mls::tree::LeafIndex{2});
  EXPECT_EQ(member_by_identity(viewed, none), nullptr);
}

}  // namespace
}  // namespace engine
