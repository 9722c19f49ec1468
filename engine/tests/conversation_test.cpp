// Groups of devices talking through the binary, as their callers would drive
// them: membership gates, message ordering, epochs and removal.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/lib/base64.h"
#include "tests/engine_session.h"

namespace engine {
namespace {

using testing::EngineSession;
using testing::Json;
using testing::error;

// Identities travel as base64 of the device name, as in b64("alice").
std::string b64(const std::string& text) { return base64_encode(mls::to_bytes(text)); }

// gtest builds a fresh fixture for each test, so devices, states and groups never carry over from
// one test to another.
class Conversation : public ::testing::Test {
 protected:
  EngineSession engine;

  // One roster entry as a reply lists it: the base64 identity and the session's signature key for
  // that device.
  Json entry(const std::string& device) {
    return {{"identity", b64(device)}, {"signature_key", engine.signature_key(device)}};
  }
  // Sorted by each entry's written text, so the expected roster does not depend on the order the
  // names are given: roster({"bob","alice"}) equals roster({"alice","bob"}).
  Json roster(std::vector<std::string> devices) {
    Json out = Json::array();
    for (const auto& d : devices) out.push_back(entry(d));
    std::sort(out.begin(), out.end(), [](const Json& a, const Json& b) { return reference::write(a) < reference::write(b); });
    return out;
  }
  // The last_resort key is set only when asked for, so an ordinary request does not carry it.
  std::string key_package(const std::string& device, bool last_resort = false) {
    Json request = {{"op", "device.key_package"}};
    if (last_resort) request["last_resort"] = true;
    return engine.call(device, request).at("result").at("key_package");
  }
  // The approved identity here is the plain device name, not its base64. AddApprovalGate shows
  // that b64("bob") there is refused.
  Json add_request(const std::string& group, const std::string& device, const std::string& kp) {
    return {{"op", "group.add"},
            {"group", group},
            {"key_package", kp},
            {"approved_identity", device},
            {"approved_signature_key", engine.signature_key(device)}};
  }
  Json join_request(const std::string& group, const std::string& welcome, const Json& approved) {
    return {{"op", "group.join"}, {"group", group}, {"welcome", welcome}, {"approved_members", approved}};
  }
  // Every send and read defaults to the context "ctx". A read must name the sender's context, or
  // the reply is "Message routing context mismatch".
  Json encrypt(const std::string& device, const std::string& group, const std::string& text,
               const std::string& context = "ctx") {
    return engine.call(device, {{"op", "message.encrypt"}, {"group", group}, {"plaintext", text}, {"context", context}});
  }
  Json process(const std::string& device, const std::string& group, const std::string& ciphertext,
               const std::string& context = "ctx") {
    return engine.call(device,
                       {{"op", "message.process"}, {"group", group}, {"ciphertext", ciphertext}, {"context", context}});
  }
  // A commit goes in under "ciphertext", together with the roster the device approves for after
  // the commit.
  Json commit_process(const std::string& device, const std::string& group, const std::string& commit,
                      const Json& approved) {
    return engine.call(
        device, {{"op", "commit.process"}, {"group", group}, {"ciphertext", commit}, {"approved_members", approved}});
  }

  // alice creates "g" and adds every other device; each joins.
  void form_group(const std::vector<std::string>& devices) {
    for (const auto& d : devices) engine.new_device(d);
    ASSERT_TRUE(engine.call(devices[0], {{"op", "group.create"}, {"group", "g"}}).contains("result"));
    std::vector<std::string> members{devices[0]};
    for (std::size_t i = 1; i < devices.size(); ++i) {
      Json added = engine.call(devices[0], add_request("g", devices[i], key_package(devices[i])));
      ASSERT_TRUE(added.contains("result")) << added.dump();
      const std::string commit = added["result"]["commit"];
      for (std::size_t m = 1; m < members.size(); ++m) {
        // The approved roster must already list the newcomer. It is pushed for this one call and
        // popped straight after, so the loop bound keeps counting only the earlier members.
        members.push_back(devices[i]);
        Json processed = commit_process(members[m], "g", commit, roster(members));
        members.pop_back();
        ASSERT_TRUE(processed.contains("result")) << processed.dump();
      }
      members.push_back(devices[i]);
      Json joined = engine.call(devices[i], join_request("g", added["result"]["welcome"], roster(members)));
      ASSERT_TRUE(joined.contains("result")) << joined.dump();
    }
  }
};

TEST_F(Conversation, CreateAddJoinAndTalk) {
  engine.new_device("alice");
  engine.new_device("bob");
  Json created = engine.call("alice", {{"op", "group.create"}, {"group", "g"}});
  // A new group starts at epoch 0 with its creator as the only member.
  EXPECT_EQ(created["result"], Json({{"epoch", 0}, {"members", roster({"alice"})}}));
  EXPECT_EQ(engine.call("alice", {{"op", "group.create"}, {"group", "g"}}), error("Group already exists"));
  // A group name that is not a string is answered as if it were absent.
  EXPECT_EQ(engine.call("alice", {{"op", "group.create"}, {"group", 5}}), error("Missing group"));

  Json added = engine.call("alice", add_request("g", "bob", key_package("bob")));
  const Json& result = added["result"];
  EXPECT_EQ(result["epoch"], 1);
  EXPECT_EQ(result["members"], roster({"alice", "bob"}));
  const std::string welcome = result["welcome"];

  // Join failures leave bob's state as it was, so he can try again.
  const Json bob_before = engine.state("bob");
  // Each refusal differs from the good join in one thing: a wrong group name, a roster missing
  // bob, no roster, no group, the commit in place of the Welcome, or a Welcome cut short by four
  // characters.
  const struct {
    Json request;
    Json reply;
  } refusals[] = {
      {join_request("G", welcome, roster({"alice", "bob"})), error("Unexpected group")},
      {join_request("g", welcome, roster({"alice"})), error("Membership differs from locally approved devices")},
      {{{"op", "group.join"}, {"group", "g"}, {"welcome", welcome}}, error("Approved roster required")},
      {{{"op", "group.join"}, {"welcome", welcome}}, error("Missing group")},
      {join_request("g", result["commit"], roster({"alice", "bob"})), error("Expected MLS Welcome")},
      {join_request("g", welcome.substr(0, welcome.size() - 4), roster({"alice", "bob"})),
       error("MLS operation rejected")},
  };
  for (const auto& r : refusals) EXPECT_EQ(engine.call("bob", r.request), r.reply) << r.request.dump();
  EXPECT_EQ(engine.state("bob"), bob_before);

  // The approved roster is accepted in any order: reversed, it still matches.
  Json shuffled = roster({"alice", "bob"});
  std::reverse(shuffled.begin(), shuffled.end());
  Json joined = engine.call("bob", join_request("g", welcome, shuffled));
  EXPECT_EQ(joined["result"], Json({{"epoch", 1}, {"members", roster({"alice", "bob"})}}));
  // A Welcome serves one join; the same one again is refused.
  EXPECT_EQ(engine.call("bob", join_request("g", welcome, shuffled)), error("MLS operation rejected"));

  Json sent = encrypt("alice", "g", "hello bob", "room-1");
  EXPECT_EQ(sent["result"]["epoch"], 1);
  const std::string ciphertext = sent["result"]["ciphertext"];
  // The context is bound to the message: opening it under another context fails, while the right
  // one succeeds.
  EXPECT_EQ(process("bob", "g", ciphertext, "room-2"), error("Message routing context mismatch"));
  EXPECT_EQ(process("bob", "g", ciphertext, "room-1")["result"],
            Json({{"kind", "application"}, {"plaintext", b64("hello bob")}, {"sender_identity", b64("alice")}}));
  // A second read of the same ciphertext is refused.
  EXPECT_EQ(process("bob", "g", ciphertext, "room-1"), error("MLS operation rejected"));  // replay

  // An empty plaintext under an empty context round-trips; base64 of nothing is the empty string.
  Json reply = encrypt("bob", "g", "", "");
  EXPECT_EQ(process("alice", "g", reply["result"]["ciphertext"], "")["result"]["plaintext"], "");
}

// One engine process answers every device here, so each send below either
// meets the roster it remembered for the tree it was handed or builds it:
// either way the roster is that tree's.
TEST_F(Conversation, EverySendListsTheMembersOfItsOwnTree) {
  form_group({"alice", "bob"});
  // Alice's two-member state, kept to send from later, after the memo holds a newer tree.
  const Json two_members = engine.state("alice");
  // Run twice, so that the second send meets the roster the first one left.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(encrypt("alice", "g", "hi")["result"]["members"], roster({"alice", "bob"}));

  engine.new_device("carol");
  Json added = engine.call("alice", add_request("g", "carol", key_package("carol")));
  ASSERT_TRUE(added.contains("result")) << added.dump();
  EXPECT_EQ(encrypt("alice", "g", "hi")["result"]["members"], roster({"alice", "bob", "carol"}));
  // Bob has not processed carol's add, so his tree is still the two-member one, and his roster
  // must not be taken from alice's newer tree.
  EXPECT_EQ(encrypt("bob", "g", "hi")["result"]["members"], roster({"alice", "bob"}));  // the commit not yet seen
  EXPECT_EQ(encrypt("alice", "g", "hi")["result"]["members"], roster({"alice", "bob", "carol"}));
  // A state from before the add, sent after the three-member tree was seen, still lists only its
  // own two members.
  Json earlier = engine.call_with(two_members, {{"op", "message.encrypt"}, {"group", "g"}, {"plaintext", "x"}, {"context", "c"}});
  EXPECT_EQ(earlier["result"]["members"], roster({"alice", "bob"}));
}

// Sends and reads in turn, in one engine process, with the tree each
// device holds in this epoch: a read after a send meets the tree the send
// remembered, and a send after a read the one the read did.
TEST_F(Conversation, SendsAndReadsInTurnWithTheSameTree) {
  form_group({"alice", "bob"});
  const std::string devices[] = {"alice", "bob"};
  // Senders alternate, and each message is read by the other device. So each request meets the
  // tree that the previous request, of the other kind, left behind.
  for (int turn = 0; turn < 4; ++turn) {
    const std::string& sender = devices[turn % 2];
    const std::string text = "turn " + std::to_string(turn);
    Json sent = encrypt(sender, "g", text);
    EXPECT_EQ(sent["result"]["members"], roster({"alice", "bob"}));
    EXPECT_EQ(process(devices[1 - turn % 2], "g", sent["result"]["ciphertext"])["result"],
              Json({{"kind", "application"}, {"plaintext", b64(text)}, {"sender_identity", b64(sender)}}));
  }
}

// A state whose stored texts are not plain base64 strings (here every "/"
// written as the escape "\/", the same JSON value) is read without keeping
// its records as text, so no tree is remembered for it: each send and read
// still lists its own tree's members.
TEST_F(Conversation, EscapedStateTextsStillListTheirMembers) {
  form_group({"alice", "bob"});
  Json request = {{"op", "message.encrypt"}, {"group", "g"}, {"plaintext", "hi"}, {"context", "c"}};
  request["state"] = engine.state("alice");
  std::string line = reference::write(request);
  // Without a '/', escaping would change nothing, and the line would not test the escaped path.
  ASSERT_NE(line.find('/'), std::string::npos);
  std::string escaped;
  for (const char c : line) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  // Sent twice, so the second request runs after one that could have remembered a tree.
  for (int i = 0; i < 2; ++i) {
    Json sent = engine.send_line(escaped + "\n");
    ASSERT_TRUE(sent.contains("result")) << sent.dump();
    EXPECT_EQ(sent["result"]["members"], roster({"alice", "bob"}));
  }
}

TEST_F(Conversation, AddApprovalGate) {
  engine.new_device("alice");
  engine.new_device("bob");
  engine.new_device("mallory");
  engine.call("alice", {{"op", "group.create"}, {"group", "g"}});
  const std::string bob_kp = key_package("bob");
  Json wrong_key = add_request("g", "bob", bob_kp);
  // Bob's package and identity, but another device's signature key.
  wrong_key["approved_signature_key"] = engine.signature_key("mallory");
  Json wrong_identity = add_request("g", "bob", bob_kp);
  // The identity given as base64, where the plain name is expected, and with no signature key.
  wrong_identity["approved_identity"] = b64("bob");
  wrong_identity.erase("approved_signature_key");
  // The approved identity is also removed, yet the reply is the MLS error. An undecodable package
  // is refused before approval is checked.
  Json bad_package = add_request("g", "bob", "not base64!");
  bad_package.erase("approved_identity");

  // The add_many cases cover a missing list, an empty list, 100 entries (NinetyNineDevicesAtOnce
  // shows that 99 pass), an entry that is not an object, and the same package twice.
  const struct {
    Json request;
    const char* error;
  } cases[] = {
      {wrong_key, "Unapproved device"},
      {wrong_identity, "Unapproved device"},
      {bad_package, "MLS operation rejected"},
      {add_request("g", "bob", key_package("mallory")), "Unapproved device"},
      {add_request("nope", "bob", bob_kp), "Group not available on this device"},
      {{{"op", "group.add_many"}, {"group", "g"}}, "Missing devices"},
      {{{"op", "group.add_many"}, {"group", "g"}, {"devices", Json::array()}}, "Invalid device count"},
      {{{"op", "group.add_many"}, {"group", "g"}, {"devices", Json(100, Json::object())}}, "Invalid device count"},
      {{{"op", "group.add_many"}, {"group", "g"}, {"devices", Json::array({"x"})}}, "Missing key_package"},
      {{{"op", "group.add_many"},
        {"group", "g"},
        {"devices", Json::array({{{"key_package", bob_kp}, {"identity", "bob"}, {"signature_key", engine.signature_key("bob")}},
                                 {{"key_package", bob_kp}, {"identity", "bob"}, {"signature_key", engine.signature_key("bob")}}})}},
       "MLS operation rejected"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.call("alice", c.request), error(c.error)) << c.request.dump().substr(0, 200);

  // After one good add, another add of bob, even with a fresh package, is refused.
  ASSERT_TRUE(engine.call("alice", add_request("g", "bob", bob_kp)).contains("result"));
  EXPECT_EQ(engine.call("alice", add_request("g", "bob", key_package("bob"))), error("MLS operation rejected"));
}

TEST_F(Conversation, KeyPackagesServeOneJoinUnlessLastResort) {
  for (const char* d : {"alice", "bob"}) engine.new_device(d);
  for (const char* g : {"one", "two"}) engine.call("alice", {{"op", "group.create"}, {"group", g}});

  // The first pass shows an ordinary package joining once; the second shows a last-resort package
  // joining both groups.
  for (bool last_resort : {false, true}) {
    const Json before = engine.state("bob");
    const std::string kp = key_package("bob", last_resort);
    // Both adds start from alice's current state and use the same package, so one package yields
    // two Welcomes.
    Json first = engine.call_with(engine.state("alice"), add_request("one", "bob", kp));
    Json second = engine.call_with(engine.state("alice"), add_request("two", "bob", kp));
    Json joined = engine.call("bob", join_request("one", first["result"]["welcome"], roster({"alice", "bob"})));
    ASSERT_TRUE(joined.contains("result"));
    Json again = engine.call("bob", join_request("two", second["result"]["welcome"], roster({"alice", "bob"})));
    EXPECT_EQ(again.contains("result"), last_resort) << again.dump();
    // Bob's state is restored, so the second pass starts with bob in neither group.
    engine.state("bob") = before;
  }
}

TEST_F(Conversation, OrderingReplayAndEpochs) {
  // Three devices, so the group is at epoch 2 before any messages.
  form_group({"alice", "bob", "carol"});
  std::vector<std::string> sent;
  // Twelve messages at epoch 2, none of them read yet.
  for (int i = 0; i < 12; ++i) sent.push_back(encrypt("alice", "g", "m" + std::to_string(i))["result"]["ciphertext"]);

  // Within the tolerance behind the newest key used, late messages still open.
  EXPECT_TRUE(process("bob", "g", sent[8]).contains("result"));
  EXPECT_TRUE(process("bob", "g", sent[5]).contains("result"));
  // Message 1 lies too far behind message 8, the newest key used, while message 5 still opens.
  // Message 8 itself cannot be read again.
  EXPECT_EQ(process("bob", "g", sent[1]), error("MLS operation rejected"));
  EXPECT_EQ(process("bob", "g", sent[8]), error("MLS operation rejected"));

  // A commit moves everyone on; the old epoch's messages are gone.
  Json removed = engine.call("alice", {{"op", "group.remove"}, {"group", "g"}, {"identity", b64("carol")}});
  ASSERT_TRUE(removed.contains("result")) << removed.dump();
  // Removing carol moves the group from epoch 2 to 3.
  EXPECT_EQ(removed["result"]["epoch"], 3);
  const std::string commit = removed["result"]["commit"];
  Json future = encrypt("alice", "g", "from epoch 3");
  const std::string future_ct = future["result"]["ciphertext"];
  // A message from the next epoch cannot be read before its commit is merged.
  EXPECT_EQ(process("bob", "g", future_ct), error("MLS operation rejected"));  // bob is still at epoch 2

  // Commits carry empty authenticated data.
  EXPECT_EQ(process("bob", "g", commit), error("Message routing context mismatch"));
  EXPECT_EQ(process("bob", "g", commit, ""), error("Membership changes require explicit approval"));
  // An application message is not accepted where a commit is expected.
  EXPECT_EQ(commit_process("bob", "g", sent[11], roster({"alice", "bob"})), error("Expected group commit"));
  const Json bob_before = engine.state("bob");
  EXPECT_EQ(engine.call("bob", {{"op", "commit.process"}, {"group", "g"}, {"ciphertext", commit}}),
            error("Approved roster required"));
  EXPECT_EQ(commit_process("bob", "g", commit, roster({"alice", "bob", "carol"})),
            error("Membership differs from locally approved devices"));
  EXPECT_EQ(engine.state("bob"), bob_before);
  Json merged = commit_process("bob", "g", commit, roster({"alice", "bob"}));
  EXPECT_EQ(merged["result"], Json({{"epoch", 3}, {"kind", "commit"}, {"members", roster({"alice", "bob"})}}));

  // After the merge, epoch-2 messages are gone, and the epoch-3 message that failed before now
  // opens.
  EXPECT_EQ(process("bob", "g", sent[11]), error("MLS operation rejected"));  // past epoch
  EXPECT_TRUE(process("bob", "g", future_ct).contains("result"));

  // carol follows her own removal; the group stays, inactive.
  Json gone = commit_process("carol", "g", commit, roster({"alice", "bob"}));
  EXPECT_EQ(gone["result"]["epoch"], 3);
  EXPECT_EQ(encrypt("carol", "g", "still here?"), error("MLS operation rejected"));
  EXPECT_EQ(engine.call("carol", {{"op", "group.create"}, {"group", "g"}}), error("Group already exists"));
}

// bob joined with a last-resort KeyPackage, was removed, and is added again
// with a fresh one.
TEST_F(Conversation, ARemovedDeviceJoinsAgain) {
  for (const char* d : {"alice", "bob", "carol"}) engine.new_device(d);
  engine.call("alice", {{"op", "group.create"}, {"group", "g"}});
  // Bob joins with a last-resort package, so its first Welcome could still be opened again.
  Json first = engine.call("alice", add_request("g", "bob", key_package("bob", true)));
  const std::string first_welcome = first["result"]["welcome"];
  ASSERT_TRUE(engine.call("bob", join_request("g", first_welcome, roster({"alice", "bob"}))).contains("result"));
  Json removed = engine.call("alice", {{"op", "group.remove"}, {"group", "g"}, {"identity", b64("bob")}});
  // Epochs run: create 0, add bob 1, remove bob 2.
  EXPECT_EQ(commit_process("bob", "g", removed["result"]["commit"], roster({"alice"}))["result"]["epoch"], 2);
  // Alice at epoch 2, used again at the end to build a later Welcome.
  const Json alice_at_removal = engine.state("alice");

  // The removed group refuses as it always did.
  const struct {
    Json request;
    Json reply;
  } inactive_answers[] = {
      {{{"op", "group.create"}, {"group", "g"}}, error("Group already exists")},
      {{{"op", "message.encrypt"}, {"group", "g"}, {"plaintext", "x"}, {"context", "c"}}, error("MLS operation rejected")},
      {{{"op", "group.remove"}, {"group", "g"}, {"identity", b64("alice")}}, error("MLS operation rejected")},
      {{{"op", "group.remove"}, {"group", "g"}, {"identity", b64("zed")}}, error("Unknown member")},
      {add_request("g", "carol", key_package("carol")), error("MLS operation rejected")},
  };
  // Checked before and after the refused Welcomes, to show the removed group answers the same way
  // both times.
  const auto answers_as_removed = [&] {
    for (const auto& a : inactive_answers) EXPECT_EQ(engine.call("bob", a.request), a.reply) << a.request.dump();
  };
  answers_as_removed();

  // A fresh package; the re-add takes the group to epoch 3.
  Json again = engine.call("alice", add_request("g", "bob", key_package("bob")));
  ASSERT_TRUE(again.contains("result")) << again.dump();
  const std::string welcome = again["result"]["welcome"];

  // A Welcome refused for any reason leaves the removed group as it was.
  const Json bob_removed = engine.state("bob");
  const struct {
    Json request;
    Json reply;
  } refusals[] = {
      {join_request("g", welcome, roster({"alice"})), error("Membership differs from locally approved devices")},
      {join_request("G", welcome, roster({"alice", "bob"})), error("Unexpected group")},
      {join_request("g", welcome.substr(0, welcome.size() - 4), roster({"alice", "bob"})),
       error("MLS operation rejected")},
      // The Welcome of the first join, still open to the last-resort KeyPackage,
      // does not undo the removal.
      {join_request("g", first_welcome, roster({"alice", "bob"})), error("MLS operation rejected")},
  };
  // Every refused Welcome, including the first one, leaves bob's removed group exactly as it was.
  for (const auto& r : refusals) EXPECT_EQ(engine.call("bob", r.request), r.reply) << r.request.dump();
  EXPECT_EQ(engine.state("bob"), bob_removed);
  answers_as_removed();

  Json joined = engine.call("bob", join_request("g", welcome, roster({"alice", "bob"})));
  // Rejoining puts bob at epoch 3, and messages then flow both ways.
  EXPECT_EQ(joined["result"], Json({{"epoch", 3}, {"members", roster({"alice", "bob"})}}));
  EXPECT_EQ(process("bob", "g", encrypt("alice", "g", "welcome back")["result"]["ciphertext"])["result"]["plaintext"],
            b64("welcome back"));
  EXPECT_EQ(process("alice", "g", encrypt("bob", "g", "thanks")["result"]["ciphertext"])["result"]["plaintext"],
            b64("thanks"));

  // A member's group is never replaced, not even by a Welcome of a later epoch.
  Json with_carol = engine.call_with(alice_at_removal, add_request("g", "carol", key_package("carol")));
  Json later = engine.call_with(with_carol["state"], add_request("g", "bob", key_package("bob")));
  ASSERT_EQ(later["result"]["epoch"], 4) << later.dump();
  EXPECT_EQ(engine.call("bob", join_request("g", later["result"]["welcome"], roster({"alice", "bob", "carol"}))),
            error("MLS operation rejected"));
}

TEST_F(Conversation, RemovalRules) {
  form_group({"alice", "bob"});
  EXPECT_EQ(engine.call("alice", {{"op", "group.remove"}, {"group", "g"}, {"identity", b64("zed")}}),
            error("Unknown member"));
  // A plain name where base64 is expected fails to decode, which gives the MLS error, not "Unknown
  // member".
  EXPECT_EQ(engine.call("alice", {{"op", "group.remove"}, {"group", "g"}, {"identity", "bob"}}),
            error("MLS operation rejected"));  // not base64
  EXPECT_EQ(engine.call("alice", {{"op", "group.remove"}, {"group", "g"}, {"identity", b64("alice")}}),
            error("MLS operation rejected"));  // a commit cannot remove its committer
  EXPECT_EQ(engine.call("alice", {{"op", "group.remove"}, {"group", "x"}}), error("Group not available on this device"));
}

TEST_F(Conversation, PlaintextLimitAndForwardDistance) {
  form_group({"alice", "bob"});
  // 2,000,000 bytes is the largest plaintext accepted. One byte more is refused, even with no
  // context given.
  EXPECT_TRUE(encrypt("alice", "g", std::string(2'000'000, 'a')).contains("result"));
  EXPECT_EQ(encrypt("alice", "g", std::string(2'000'001, 'a')), error("Message too large"));
  EXPECT_EQ(engine.call("alice", {{"op", "message.encrypt"}, {"group", "g"}, {"plaintext", std::string(2'000'001, 'a')}}),
            error("Message too large"));

  std::string far;
  // Only the last of 1003 messages is kept. Bob has read none of them, so that one lies too far
  // ahead of his keys to open.
  for (int i = 0; i < 1003; ++i) far = encrypt("alice", "g", "x")["result"]["ciphertext"];
  EXPECT_EQ(process("bob", "g", far), error("MLS operation rejected"));
}

TEST_F(Conversation, NinetyNineDevicesAtOnce) {
  engine.new_device("admin");
  engine.call("admin", {{"op", "group.create"}, {"group", "big"}});
  Json devices = Json::array();
  std::vector<std::string> names{"admin"};
  for (int i = 0; i < 99; ++i) {
    const std::string name = "device-" + std::to_string(i);
    engine.new_device(name);
    names.push_back(name);
    devices.push_back({{"key_package", key_package(name)}, {"identity", name}, {"signature_key", engine.signature_key(name)}});
  }
  // Ninety-nine devices in one request, where 100 is refused. Identities are plain names here,
  // while the roster compares base64.
  Json added = engine.call("admin", {{"op", "group.add_many"}, {"group", "big"}, {"devices", devices}});
  ASSERT_TRUE(added.contains("result")) << added.dump().substr(0, 300);
  EXPECT_EQ(added["result"]["members"], roster(names));
  // Three of the joiners, at the start, middle and end, each join at epoch 1 with the full roster
  // of 100 names.
  for (const char* joiner : {"device-0", "device-57", "device-98"}) {
    Json joined = engine.call(joiner, join_request("big", added["result"]["welcome"], roster(names)));
    EXPECT_EQ(joined["result"]["epoch"], 1) << joined.dump().substr(0, 300);
  }
  Json hello = encrypt("device-98", "big", "hi all");
  EXPECT_EQ(process("device-0", "big", hello["result"]["ciphertext"])["result"]["sender_identity"], b64("device-98"));
}

// The KeyPackages of one request are verified together, yet the reply is
// still that of the first entry that fails, in the order of its checks.
TEST_F(Conversation, FirstFailingDeviceDecidesTheReply) {
  for (const char* d : {"alice", "bob", "carol", "dave"}) engine.new_device(d);
  engine.call("alice", {{"op", "group.create"}, {"group", "g"}});
  // Eight devices, so that the signatures are checked on several threads.
  Json valid = Json::array();
  for (int i = 0; i < 8; ++i) {
    const std::string name = "device-" + std::to_string(i);
    engine.new_device(name);
    valid.push_back({{"key_package", key_package(name)}, {"identity", name}, {"signature_key", engine.signature_key(name)}});
  }
  const auto device = [&](const std::string& name, const std::string& kp) {
    return Json{{"key_package", kp}, {"identity", name}, {"signature_key", engine.signature_key(name)}};
  };
  // Flipping one bit makes the package fail its signature check but still decode.
  auto forged_bytes = base64_decode(key_package("bob"));
  ASSERT_TRUE(forged_bytes.has_value());
  forged_bytes->back() ^= 1;  // the last byte of the package's signature
  const Json forged = device("bob", base64_encode(*forged_bytes));
  Json wrong_identity = device("carol", key_package("carol"));
  wrong_identity["identity"] = "mallory";
  Json wrong_key = device("dave", key_package("dave"));
  wrong_key["signature_key"] = engine.signature_key("bob");
  const Json undecodable = device("bob", "not base64!");
  const Json no_key_package = Json{{"identity", "bob"}};

  // Inserts the bad entries, in order, before valid[at]. With at == 8 they follow all the valid
  // ones.
  const auto with = [&](std::size_t at, std::vector<Json> bad) {
    Json devices = valid;
    for (std::size_t k = 0; k < bad.size(); ++k) devices.insert(devices.begin() + at + k, bad[k]);
    return Json{{"op", "group.add_many"}, {"group", "g"}, {"devices", devices}};
  };
  // The reply follows the first bad entry, whatever its kind of failure. For example, a forged
  // package at the front beats a later missing key_package, and a missing key_package beats a
  // forged package that comes after it.
  const struct {
    Json request;
    const char* error;
  } cases[] = {
      {with(0, {forged, no_key_package}), "MLS operation rejected"},
      {with(3, {wrong_identity, undecodable}), "Unapproved device"},
      {with(3, {wrong_key, no_key_package}), "Unapproved device"},
      {with(8, {no_key_package, forged}), "Missing key_package"},
      {with(8, {undecodable, wrong_identity}), "MLS operation rejected"},
      {with(5, {forged}), "MLS operation rejected"},
      {with(2, {Json("x"), forged}), "Missing key_package"},
  };
  for (const auto& c : cases) EXPECT_EQ(engine.call("alice", c.request), error(c.error)) << c.request.dump().substr(0, 200);
  // with(0, {}) is just the eight valid devices, which are accepted.
  EXPECT_TRUE(engine.call("alice", with(0, {})).contains("result"));
}

}  // namespace
}  // namespace engine
