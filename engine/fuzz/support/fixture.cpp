/*
 * Drives the engine's request loop with JSON lines to build a small group and a set of messages
 * from it. Driver::send writes one request line, runs it, keeps the line and insists on exactly
 * one reply line holding a JSON object. send_as threads a Device's state through each request, and
 * call also aborts when the reply has no result. make_group_fixture forms the group of alice, bob
 * and carol, then makes every message from a copy of a member's state, so the devices' own states
 * stay where the join left them. The remaining helpers restore stores, private state and groups
 * from JSON state and abort when that fails.
 */
#include "fuzz/support/fixture.h"

#include <cstdio>
#include <utility>

#include "fuzz/support/check.h"
#include "fuzz/support/loop_io.h"
#include "src/lib/base64.h"
#include "tests/restored_state.h"

namespace engine::fuzz {

namespace {

// Builds the approved-members array from each device's roster entry, in the order given.
Json approved(std::initializer_list<const Device*> members) {
  Json out = Json::array();
  for (const Device* d : members) out.push_back(d->roster_entry());
  return out;
}

Json device_entry(const Device& device, const Json& key_package) {
  return {{"key_package", key_package}, {"identity", device.identity}, {"signature_key", device.signature_key}};
}

}  // namespace

// The identity is base64-encoded from its string's bytes, while the signature key is passed on as
// already base64.
Json Device::roster_entry() const {
  return {{"identity", base64_encode(mls::to_bytes(identity))}, {"signature_key", signature_key}};
}

Json Driver::send(const Json& request) {
  std::string line = reference::write(request);
  line.push_back('\n');
  const std::string out = run_loop(line);
  // The line is recorded before the reply is checked, so lines() also holds a request whose reply
  // broke a check.
  lines_.push_back(std::move(line));
  // The reply must end in a newline and contain no other one: exactly one line.
  require(!out.empty() && out.back() == '\n' && out.find('\n') == out.size() - 1, "one reply line");
  auto reply = reference::parse_line(out);
  require(reply.has_value() && reply->is_object(), "reply is a JSON object");
  return std::move(*reply);
}

Json Driver::send_as(Device& device, Json request) {
  request["state"] = device.state;
  Json reply = send(request);
  // A reply without state, such as an error, leaves the device's previous state in place.
  if (reply.contains("state")) device.state = reply["state"];
  return reply;
}

Json Driver::call(Device& device, Json request) {
  // The op is read before the request is moved away, for the error line.
  const std::string op = request.value("op", "");
  Json reply = send_as(device, std::move(request));
  if (!reply.contains("result")) {
    std::fprintf(stderr, "fixture request %s failed: %s\n", op.c_str(), reference::write(reply).c_str());
    invariant_broken("a fixture request failed");
  }
  return reply["result"];
}

Device new_device(Driver& driver, const std::string& identity) {
  // device.new needs no prior state, so it goes through send, and the reply's state becomes the
  // device's first.
  const Json reply = driver.send({{"op", "device.new"}, {"identity", identity}});
  require(reply.contains("result"), "device.new succeeds");
  return Device{identity, reply["result"]["signature_key"], reply["state"]};
}

mls::Bytes bytes_of_base64(const std::string& text) {
  auto bytes = base64_decode(text);
  require(bytes.has_value(), "engine base64 decodes");
  return std::move(*bytes);
}

GroupFixture make_group_fixture() {
  GroupFixture f;
  Driver& d = f.driver;
  f.alice = new_device(d, "alice");
  f.bob = new_device(d, "bob");
  f.carol = new_device(d, "carol");
  f.dave = new_device(d, "dave");
  f.erin = new_device(d, "erin");

  // Only erin's key package is requested as last resort.
  auto key_package = [&](Device& device, bool last_resort) {
    Json request = {{"op", "device.key_package"}};
    if (last_resort) request["last_resort"] = true;
    return d.call(device, request)["key_package"];
  };
  const Json bob_kp = key_package(f.bob, false);
  const Json carol_kp = key_package(f.carol, false);
  const Json dave_kp = key_package(f.dave, false);
  const Json erin_kp = key_package(f.erin, true);

  const std::string& g = f.group_id;
  d.call(f.alice, {{"op", "group.create"}, {"group", g}});
  const Json added = d.call(f.alice, {{"op", "group.add_many"},
                                      {"group", g},
                                      {"devices", {device_entry(f.bob, bob_kp), device_entry(f.carol, carol_kp)}}});
  const Json members = approved({&f.alice, &f.bob, &f.carol});
  // bob and carol join from the same welcome with the same approved roster, bringing all three to
  // epoch 1.
  for (Device* joiner : {&f.bob, &f.carol}) {
    d.call(*joiner, {{"op", "group.join"}, {"group", g}, {"welcome", added["welcome"]}, {"approved_members", members}});
  }

  // Every message below is made from a copy of a member's state at epoch 1,
  // so each one on its own is receivable by bob's state at epoch 1.
  f.messages.resize(static_cast<std::size_t>(Sent::count));
  f.rosters_after.resize(static_cast<std::size_t>(Sent::count));
  // Decodes the message into its Sent slot; the roster defaults to null, as for application
  // messages.
  auto keep = [&](Sent which, const Json& text, Json roster = nullptr) {
    f.messages[static_cast<std::size_t>(which)] = bytes_of_base64(text);
    f.rosters_after[static_cast<std::size_t>(which)] = std::move(roster);
  };
  auto encrypt = [&](Device& sender, const std::string& plaintext, const std::string& context) {
    return d.call(sender, {{"op", "message.encrypt"}, {"group", g}, {"plaintext", plaintext}, {"context", context}});
  };

  // Encrypting from a copy leaves alice's own state untouched; reusing the copy puts alice_second
  // after alice_hello in alice's sending chain.
  Device alice_sending = f.alice;
  keep(Sent::alice_hello, encrypt(alice_sending, "hello", f.context)["ciphertext"]);
  keep(Sent::alice_second, encrypt(alice_sending, "second", f.context)["ciphertext"]);
  keep(Sent::alice_empty, encrypt(alice_sending, "", "")["ciphertext"]);
  Device carol_sending = f.carol;
  keep(Sent::carol_hello, encrypt(carol_sending, "hi from carol", f.context)["ciphertext"]);

  // The remover is taken by value, so each of these three commits is made from an epoch-1 state
  // and they are alternatives, not a sequence.
  auto remove = [&](Device remover, const Device& removed) {
    return d.call(remover, {{"op", "group.remove"}, {"group", g}, {"identity", base64_encode(mls::to_bytes(removed.identity))}});
  };
  keep(Sent::alice_removes_carol, remove(f.alice, f.carol)["commit"], approved({&f.alice, &f.bob}));
  keep(Sent::carol_removes_alice, remove(f.carol, f.alice)["commit"], approved({&f.bob, &f.carol}));
  keep(Sent::carol_removes_bob, remove(f.carol, f.bob)["commit"], approved({&f.alice, &f.carol}));

  Device alice_adding = f.alice;
  const Json one = d.call(alice_adding, {{"op", "group.add"},
                                         {"group", g},
                                         {"key_package", dave_kp},
                                         {"approved_identity", f.dave.identity},
                                         {"approved_signature_key", f.dave.signature_key}});
  keep(Sent::alice_adds_dave, one["commit"], approved({&f.alice, &f.bob, &f.carol, &f.dave}));
  // Resetting the copy makes the two-device add another alternative from epoch 1 instead of
  // following the one-device add.
  alice_adding = f.alice;
  const Json two = d.call(alice_adding, {{"op", "group.add_many"},
                                         {"group", g},
                                         {"devices", {device_entry(f.dave, dave_kp), device_entry(f.erin, erin_kp)}}});
  keep(Sent::alice_adds_dave_erin, two["commit"], approved({&f.alice, &f.bob, &f.carol, &f.dave, &f.erin}));
  // Order matches the header: the one-device welcome, then the two-device one.
  f.welcomes = {bytes_of_base64(one["welcome"]), bytes_of_base64(two["welcome"])};
  f.key_packages = {bytes_of_base64(dave_kp), bytes_of_base64(erin_kp)};
  return f;
}

mls::group::Group fixture_group(const GroupFixture& fixture, const mls::Store& store) {
  auto loaded = mls::group::load_group(store, mls::to_bytes(fixture.group_id));
  // Aborts unless loading succeeded and the store actually held the group.
  require(loaded.ok() && loaded->has_value(), "a fixture group loads");
  return std::move(**loaded);
}

mls::Bytes authenticator_of(const mls::group::Group& group) {
  // The authenticator is copied out of the view so the result does not depend on the group staying
  // alive.
  const auto view = mls::group::epoch_authenticator(group);
  return mls::Bytes(view.begin(), view.end());
}

PrivateState private_state_of(const Json& state) {
  // Each call restores the JSON afresh, so the result shares nothing with other restores of the
  // same state.
  auto restored = testing::restore_json(state);
  require(restored.ok(), "fixture state restores");
  return std::move(restored->state);
}

mls::Store store_of(const Json& state) {
  auto restored = testing::restore_json(state);
  require(restored.ok(), "fixture state restores");
  return std::move(restored->store);
}

mls::Store join_store(const GroupFixture& fixture) {
  mls::Store store;
  for (const Device* device : {&fixture.dave, &fixture.erin}) {
    // Every record from dave's store and then from erin's is put into one store, so a single join
    // attempt can find either key package.
    store_of(device->state).for_each([&](mls::BytesView key, mls::BytesView value) { store.put(key, value); });
  }
  return store;
}

}  // namespace engine::fuzz
