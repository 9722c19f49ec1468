// The known attack families at a small size, through the request loop: each
// is refused with its operation's usual error and no state, and the device
// goes on from the state it sent. (Their cost at the full size of a request
// line is measured by the hostile_inputs benchmark.)

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fuzz/support/forge.h"
#include "fuzz/support/hostile.h"
#include "src/lib/base64.h"
#include "src/lib/private_state.h"
#include "src/lib/state_budget.h"
#include "tests/reference_json.h"
#include "mls/messages/limits.h"
#include "mls/messages/well_known_extensions.h"

namespace engine {
namespace {

using fuzz::GroupFixture;
using fuzz::Json;

// Built once on first use and shared by every test in this file.
const GroupFixture& fixture() {
  static const GroupFixture f = fuzz::make_group_fixture();
  return f;
}

Json roster_of(std::initializer_list<const fuzz::Device*> devices) {
  Json out = Json::array();
  for (const auto* d : devices) out.push_back(d->roster_entry());
  return out;
}

Json commit_process(const GroupFixture& fx, const std::string& ciphertext) {
  return {{"op", "commit.process"},
          {"group", fx.group_id},
          {"ciphertext", ciphertext},
          {"approved_members", roster_of({&fx.alice, &fx.bob, &fx.carol})},
          {"state", fx.bob.state}};
}

// The forged joiner's join of a group of `leaves` and itself, with exactly
// that roster approved.
Json join(std::vector<mls::LeafNode> leaves, mls::Extensions context_extensions = {}) {
  Json approved = Json::array();
  leaves.push_back(fuzz::forge_keys().key_package.leaf_node);
  for (const auto& leaf : leaves) {
    // std::get throws if a leaf's credential is not Basic.
    const auto& identity = std::get<mls::BasicCredential>(leaf.credential.content).identity;
    approved.push_back({{"identity", base64_encode(identity)}, {"signature_key", base64_encode(leaf.signature_key)}});
  }
  leaves.pop_back();
  return {{"op", "group.join"},
          {"group", "hostile"},
          {"welcome", fuzz::forged_welcome(std::move(leaves), std::move(context_extensions))},
          {"approved_members", std::move(approved)},
          {"state", fuzz::forged_joiner_state()}};
}

// A request the device must still be able to make with the state it sent.
Json bob_reads_alice(const GroupFixture& fx) {
  return {{"op", "message.process"},
          {"group", fx.group_id},
          {"ciphertext", base64_encode(fx.messages[static_cast<std::size_t>(fuzz::Sent::alice_hello)])},
          {"context", fx.context},
          {"state", fx.bob.state}};
}

mls::Commit commit_adding(mls::KeyPackage kp) {
  mls::Commit commit;
  commit.proposals.push_back(mls::ProposalOrRef{mls::Proposal{mls::AddProposal{std::move(kp)}}});
  return commit;
}

// The leaf advertises extension type 0x0a0b in its capabilities and carries one extension of that
// type whose payload is `size` bytes of 7. With `size` equal to kMaxLeafNodeSize, the payload
// alone fills the bound, so the encoded leaf with its other fields exceeds it.
mls::Commit commit_with_leaf_extension(std::size_t size) {
  mls::Capabilities caps = fuzz::basic_capabilities();
  caps.extensions = {0x0a0b};
  mls::UpdatePath path;
  path.leaf_node = fuzz::key_package_leaf(caps, "alice", false);
  path.leaf_node.leaf_node_source = mls::LeafNodeSource::commit;
  path.leaf_node.extensions.push_back(mls::Extension{0x0a0b, mls::Bytes(size, 7)});
  mls::Commit commit;
  commit.path = std::move(path);
  return commit;
}

// One attack family: `attack` builds the request that must be refused with `error`, and `goes_on`
// builds an honest request from the same fixture state that must still succeed afterwards.
struct Family {
  const char* name;
  std::function<Json(const GroupFixture&)> attack;
  const char* error;
  std::function<Json(const GroupFixture&)> goes_on;
};

TEST(HostileFamilies, RefusedWithoutStateAndTheDeviceGoesOn) {
  const Family families[] = {
      {"KeyPackage with long extension and capability lists",
       [](const GroupFixture& fx) -> Json {
         return {{"op", "group.add"},
                 {"group", fx.group_id},
                 {"key_package", base64_encode(mls::encode(fuzz::list_heavy_key_package(3'000, 1, 3'000)))},
                 {"approved_identity", "kp"},
                 {"approved_signature_key", fx.dave.signature_key},
                 {"state", fx.alice.state}};
       },
       "MLS operation rejected",
       [](const GroupFixture& fx) -> Json {
         // Same device state as the refused Add, but with a KeyPackage from the fixture and dave's
         // approved identity.
         return {{"op", "group.add"},
                 {"group", fx.group_id},
                 {"key_package", base64_encode(fx.key_packages[0])},
                 {"approved_identity", fx.dave.identity},
                 {"approved_signature_key", fx.dave.signature_key},
                 {"state", fx.alice.state}};
       }},
      {"a member's Add of that KeyPackage",
       [](const GroupFixture& fx) {
         return commit_process(fx, fuzz::alice_commit(fx, commit_adding(fuzz::list_heavy_key_package(3'000, 1, 3'000))));
       },
       "MLS operation rejected", bob_reads_alice},
      {"a member's path leaf over the leaf size bound",
       [](const GroupFixture& fx) {
         return commit_process(fx, fuzz::alice_commit(fx, commit_with_leaf_extension(mls::kMaxLeafNodeSize)));
       },
       "MLS operation rejected", bob_reads_alice},
      {"an unauthenticated PublicMessage commit with a long path",
       [](const GroupFixture& fx) -> Json {
         return {{"op", "message.process"},
                 {"group", fx.group_id},
                 {"ciphertext", base64_encode(fuzz::public_commit_with_path(fx.group_id, 20'000))},
                 {"context", fx.context},
                 {"state", fx.bob.state}};
       },
       "MLS operation rejected", bob_reads_alice},
      {"the same PublicMessage sent as a Welcome",
       [](const GroupFixture& fx) -> Json {
         return {{"op", "group.join"},
                 {"group", fx.group_id},
                 {"welcome", base64_encode(fuzz::public_commit_with_path(fx.group_id, 20'000))},
                 {"approved_members", Json::array()},
                 {"state", fx.bob.state}};
       },
       "MLS operation rejected", bob_reads_alice},
      {"a Welcome whose leaves list the many types its context requires",
       [](const GroupFixture&) {
         // Every leaf lists the same 3,000 extension types that the group context requires, so the
         // requirement is met and only the list size is at stake.
         mls::Capabilities caps = fuzz::basic_capabilities();
         caps.extensions = fuzz::extension_types(3'000);
         mls::RequiredCapabilities required;
         required.extension_types = caps.extensions;
         return join(fuzz::forged_leaves(4, caps, true), {mls::make_extension(required)});
       },
       "MLS operation rejected", [](const GroupFixture&) { return join(fuzz::forged_leaves(4, fuzz::basic_capabilities(), true)); }},
      {"a Welcome whose tree has a leaf signed with zeros",
       [](const GroupFixture&) { return join(fuzz::forged_leaves(64, fuzz::basic_capabilities(), false)); },
       "MLS operation rejected", [](const GroupFixture&) { return join(fuzz::forged_leaves(64, fuzz::basic_capabilities(), true)); }},
  };
  const GroupFixture& fx = fixture();
  for (const auto& family : families) {
    SCOPED_TRACE(family.name);
    // A fresh Driver per family keeps one family's refused request from affecting the next.
    fuzz::Driver driver;
    const Json refused = driver.send(family.attack(fx));
    // The reply must be exactly the error object, with no state key, so the caller keeps the state
    // it sent.
    EXPECT_EQ(refused, Json({{"error", family.error}}));
    const Json honest = driver.send(family.goes_on(fx));
    // Success needs both a result and a new state.
    EXPECT_TRUE(honest.contains("result") && honest.contains("state")) << reference::write(honest);
  }
}

// The budget is an upper bound of the state's text, close enough to decide by.
TEST(StateBudget, BoundsTheStateTextFromAbove) {
  const GroupFixture& fx = fixture();
  for (const auto* device : {&fx.alice, &fx.bob, &fx.erin}) {
    const PrivateState state = fuzz::private_state_of(device->state);
    const mls::Store store = fuzz::store_of(device->state);
    const std::size_t estimate = state_text_size(state, store);
    std::string text;
    append_state(text, state, store);
    const std::size_t actual = text.size();
    // The estimate may exceed the real text by at most 1024 bytes and may never fall short of it.
    EXPECT_GE(estimate, actual);
    EXPECT_LE(estimate, actual + 1024);
  }
}

}  // namespace
}  // namespace engine
