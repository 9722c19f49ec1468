// A whole conversation through one running engine, standard error
// captured: nothing may appear on it, the engine must end with status 0
// (under LeakSanitizer a leak turns that into a failure), and no private key
// or epoch secret of any device may appear in any reply except inside its
// "state": not as raw bytes, base64, hex or a JSON byte array, and not
// inside any base64 value that a result carries.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/lib/base64.h"
#include "tests/invariant_engine_session.h"
#include "tests/reference_json.h"
#include "tests/restored_state.h"
#include "mls/group/group.h"
#include "mls/group/testing/group_internals.h"
#include "mls/keypackage/held_key_package.h"

namespace engine {
namespace {

using reference::Json;
using testing::RawSession;

// Used both in every request and to load the group back from each restored state, so the two must
// agree.
const std::string kGroup = "team";

struct Device {
  // The identity as plain text; entry() base64-encodes it.
  std::string identity;
  // Kept exactly as device.new returned it, already base64.
  std::string signature_key;
  // Replaced after each successful call, so the next request carries the latest state.
  Json state;

  Json entry() const { return {{"identity", base64_encode(mls::to_bytes(identity))}, {"signature_key", signature_key}}; }
};

// Secrets are copied because the restored store is local to secrets_of, and views into it would
// outlive it.
mls::Bytes copy(mls::BytesView view) { return mls::Bytes(view.begin(), view.end()); }

// Every private key and secret that a state holds: the signer's, those of
// its key packages, and its group's path keys and epoch secrets.
std::vector<mls::Bytes> secrets_of(const Json& state_json) {
  std::vector<mls::Bytes> out;
  // The state goes through the engine's own restore, so the secrets found are the ones the engine
  // would use.
  auto restored = testing::restore_json(state_json);
  if (!restored.ok()) {
    ADD_FAILURE() << "a returned state does not read back";
    return out;
  }
  out.push_back(copy(restored->state.signer.private_key.view()));
  const mls::Store& store = restored->store;
  // Every record is tried as a held key package; records that do not decode as one are skipped.
  store.for_each([&](mls::BytesView, mls::BytesView value) {
    auto held = mls::keypackage::decode_held_key_package(value);
    if (!held.ok()) return;
    out.push_back(copy(held->init_private_key.view()));
    out.push_back(copy(held->encryption_private_key.view()));
  });
  auto group = mls::group::load_group(store, mls::to_bytes(kGroup));
  // Before group.create there is no group yet; load_group then succeeds with nothing, and no group
  // secrets are added.
  if (group.ok() && group->has_value()) {
    for (mls::BytesView secret : mls::group::testing::held_secrets(**group)) out.push_back(copy(secret));
  }
  return out;
}

// Two digits per byte, high nibble first; `digits` picks the case, so 0xab gives "ab" or "AB".
std::string hex(mls::BytesView data, const char* digits) {
  std::string out;
  for (std::uint8_t b : data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// A raw byte search, used on decoded base64 values.
bool holds(mls::BytesView haystack, mls::BytesView needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// The decoded bytes of every string in `value` that is valid base64.
void decoded_strings(const Json& value, std::vector<mls::Bytes>& out) {
  // Walks arrays and objects, and keeps any string that decodes. Plain words that also happen to
  // be valid base64 only add blobs to search.
  if (value.is_string()) {
    if (auto bytes = base64_decode(value.get<std::string>())) out.push_back(std::move(*bytes));
  } else if (value.is_structured()) {
    for (const auto& element : value) decoded_strings(element, out);
  }
}

class Conversation {
 public:
  // The whole reply; its secrets are noted and the rest is kept to be searched.
  Json send(const Json& request) {
    // One request per line; the trailing newline ends it for the engine.
    const std::string text = session_.exchange(reference::write(request) + "\n");
    auto reply = reference::parse_line(text);
    if (!reply || !reply->is_object()) {
      ADD_FAILURE() << "unreadable reply: " << text;
      return Json::object();
    }
    Json visible = *reply;
    // Secrets are taken from the state before it is removed, so only the rest of the reply is
    // searched later.
    if (visible.contains("state")) {
      const auto found = secrets_of(visible["state"]);
      secrets_.insert(secrets_.end(), found.begin(), found.end());
      visible.erase("state");
    }
    outside_state_.push_back(std::move(visible));
    // The caller gets the full reply, state included.
    return std::move(*reply);
  }

  Json call(Device& device, Json request) {
    // The device's latest state rides on each request.
    request["state"] = device.state;
    const Json reply = send(request);
    // Without a result the device keeps its old state, and an empty object is returned so the test
    // can go on.
    if (!reply.contains("result")) {
      ADD_FAILURE() << "request failed: " << reference::write(request) << " -> " << reference::write(reply);
      return Json::object();
    }
    device.state = reply["state"];
    return reply["result"];
  }

  Device device(const std::string& identity) {
    const Json reply = send({{"op", "device.new"}, {"identity", identity}});
    EXPECT_TRUE(reply.contains("result"));
    // A missing field yields an empty key or a null state instead of an exception.
    return Device{identity, reply.value("/result/signature_key"_json_pointer, ""), reply.value("state", Json())};
  }

  RawSession::End finish() { return session_.finish(); }
  const std::vector<mls::Bytes>& secrets() const { return secrets_; }
  const std::vector<Json>& outside_state() const { return outside_state_; }
  bool started() const { return session_.started(); }

 private:
  RawSession session_;
  std::vector<mls::Bytes> secrets_;
  std::vector<Json> outside_state_;
};

TEST(SecretsConversation, NothingLeavesButTheStateAndNothingLeaks) {
  Conversation c;
  ASSERT_TRUE(c.started());
  Device alice = c.device("alice");
  Device bob = c.device("bob");
  Device carol = c.device("carol");
  const Json bob_kp = c.call(bob, {{"op", "device.key_package"}})["key_package"];
  // Carol's key package is marked last_resort, so its private keys also reach the stored records
  // that are searched.
  const Json carol_kp = c.call(carol, {{"op", "device.key_package"}, {"last_resort", true}})["key_package"];

  c.call(alice, {{"op", "group.create"}, {"group", kGroup}});
  const Json added = c.call(alice, {{"op", "group.add"},
                                    {"group", kGroup},
                                    {"key_package", bob_kp},
                                    {"approved_identity", bob.identity},
                                    {"approved_signature_key", bob.signature_key}});
  // Bob must approve the exact membership he joins: alice and himself.
  c.call(bob, {{"op", "group.join"}, {"group", kGroup}, {"welcome", added["welcome"]},
               {"approved_members", {alice.entry(), bob.entry()}}});
  const Json more = c.call(alice, {{"op", "group.add_many"},
                                   {"group", kGroup},
                                   {"devices", {{{"key_package", carol_kp},
                                                 {"identity", carol.identity},
                                                 {"signature_key", carol.signature_key}}}}});
  const Json three = {alice.entry(), bob.entry(), carol.entry()};
  // After add_many, both existing and joining members approve the same three entries.
  c.call(bob, {{"op", "commit.process"}, {"group", kGroup}, {"ciphertext", more["commit"]}, {"approved_members", three}});
  c.call(carol, {{"op", "group.join"}, {"group", kGroup}, {"welcome", more["welcome"]}, {"approved_members", three}});

  const Json hello = c.call(alice, {{"op", "message.encrypt"}, {"group", kGroup}, {"plaintext", "hello"}, {"context", "r"}});
  // Both readers process the same ciphertext, each under its own state.
  for (Device* reader : {&bob, &carol}) {
    c.call(*reader, {{"op", "message.process"}, {"group", kGroup}, {"ciphertext", hello["ciphertext"]}, {"context", "r"}});
  }
  const Json reply = c.call(bob, {{"op", "message.encrypt"}, {"group", kGroup}, {"plaintext", "hi"}, {"context", "r"}});
  c.call(alice, {{"op", "message.process"}, {"group", kGroup}, {"ciphertext", reply["ciphertext"]}, {"context", "r"}});
  // Removal names carol by her base64 identity, the same form entry() uses.
  const Json removed = c.call(alice, {{"op", "group.remove"}, {"group", kGroup},
                                      {"identity", base64_encode(mls::to_bytes(carol.identity))}});
  c.call(bob, {{"op", "commit.process"}, {"group", kGroup}, {"ciphertext", removed["commit"]},
               {"approved_members", {alice.entry(), bob.entry()}}});
  // Failures are part of a conversation too.
  for (Json request : {Json{{"op", "message.process"}, {"group", kGroup}, {"ciphertext", reply["ciphertext"]},
                            {"context", "r"}, {"state", alice.state}},
                       Json{{"op", "group.join"}, {"welcome", "AAAA"}, {"state", carol.state}},
                       Json{{"op", "message.encrypt"}, {"group", kGroup}, {"state", alice.state}}}) {
    EXPECT_TRUE(c.send(request).contains("error"));
  }

  // Ending the session collects standard error, any further output, and the exit status.
  const auto ending = c.finish();
  EXPECT_EQ(ending.err, "");
  // Nothing may be written after the last reply.
  EXPECT_EQ(ending.more_out, "");
  EXPECT_EQ(ending.exit_status, 0);

  // More than ten secrets must be found; otherwise the search below would pass without testing
  // anything.
  ASSERT_GT(c.secrets().size(), 10u);
  std::vector<std::string> texts;
  std::vector<mls::Bytes> blobs;
  for (const Json& visible : c.outside_state()) {
    texts.push_back(reference::write(visible));
    decoded_strings(visible, blobs);
  }
  // Standard error is searched too, though it is expected to be empty.
  texts.push_back(ending.err);
  for (const auto& secret : c.secrets()) {
    // A secret shorter than 16 bytes could match text by chance.
    ASSERT_GE(secret.size(), 16u);
    Json array = Json::array();
    for (std::uint8_t b : secret) array.push_back(b);
    // Raw bytes as characters, base64, hex in both cases, and a JSON array of numbers.
    const std::string forms[] = {std::string(secret.begin(), secret.end()), base64_encode(secret),
                                 hex(secret, "0123456789abcdef"), hex(secret, "0123456789ABCDEF"), reference::write(array)};
    for (const auto& text : texts) {
      for (const auto& form : forms) EXPECT_EQ(text.find(form), std::string::npos) << "a secret outside the state";
    }
    // Decoded base64 values are searched as bytes, which catches a secret embedded inside a larger
    // encoded blob.
    for (const auto& blob : blobs) EXPECT_FALSE(holds(blob, secret)) << "a secret inside a result's bytes";
  }
}

}  // namespace
}  // namespace engine
