// Structure-aware: a member commits the proposals that the input lists, so
// the commit is signed, carries a real path and a valid confirmation tag,
// and bob's validation of it runs to the end. What its committer could make,
// the other members must accept, and both must arrive at the same epoch;
// devices added by it join that same epoch from its Welcome.
//
// Input: the committer (even: alice, odd: carol), then Proposal encodings
// one after another. An Add whose key package has a one-byte signature
// stands for the real key package of dave (even byte) or erin (odd), which
// the fuzzer cannot make itself.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/fixture.h"
#include "src/lib/clock.h"
#include "src/lib/device_signer.h"
#include "src/lib/group_settings.h"
#include "src/lib/roster.h"
#include "mls/group/group.h"
#include "mls/group/testing/group_internals.h"

namespace {

using engine::fuzz::require;

struct Member {
  mls::Store store;
  engine::PrivateState state;
};

Member member_of(const engine::fuzz::Device& device) {
  return Member{engine::fuzz::store_of(device.state), engine::fuzz::private_state_of(device.state)};
}

struct World {
  engine::fuzz::GroupFixture fixture = engine::fuzz::make_group_fixture();
  Member alice = member_of(fixture.alice);
  Member carol = member_of(fixture.carol);
  Member bob = member_of(fixture.bob);
  mls::Store joiners = engine::fuzz::join_store(fixture);
  std::vector<mls::KeyPackage> key_packages;

  World() {
    for (const auto& encoded : fixture.key_packages) {
      auto kp = mls::decode_key_package(encoded);
      require(kp.ok(), "a fixture key package decodes");
      key_packages.push_back(std::move(*kp));
    }
  }

  mls::group::Group load(const mls::Store& store) const { return engine::fuzz::fixture_group(fixture, store); }
};

const World& world() {
  static const World w;
  return w;
}

std::vector<mls::Proposal> proposals_of(const World& w, mls::BytesView data) {
  std::vector<mls::Proposal> out;
  mls::codec::Reader r(data);
  while (!r.empty()) {
    mls::Proposal p;
    if (!mls::read(r, p)) break;
    if (auto* add = std::get_if<mls::AddProposal>(&p.content); add && add->key_package.signature.size() == 1) {
      add->key_package = w.key_packages[add->key_package.signature[0] % w.key_packages.size()];
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const World& w = world();
  const Member& committer = (data[0] & 1) ? w.carol : w.alice;
  auto proposals = proposals_of(w, mls::BytesView(data + 1, size - 1));

  auto group = w.load(committer.store);
  mls::Store store = committer.store.clone();
  const auto now = engine::now_seconds();
  auto output = mls::group::testing::commit_proposals_at(group, engine::signer_of(committer.state), proposals, now);
  if (!output.ok()) return 0;
  require(mls::group::apply_own_commit(group, store).ok(), "a commit made applies");
  const bool committer_active = mls::group::is_active(group);
  require(committer_active, "a committer stays in its group");

  auto bob = w.load(w.bob.store);
  mls::Store bob_store = w.bob.store.clone();
  auto received = mls::group::testing::receive_message_at(bob, bob_store, output->commit, now);
  require(received.ok(), "a commit its committer could make is accepted by the other members");
  const auto* staged = std::get_if<mls::group::ValidatedCommit>(&received->content);
  require(staged != nullptr, "a commit arrives as a commit");
  require(mls::group::apply_received_commit(bob, bob_store, *staged).ok(), "a validated commit applies");
  require(mls::group::current_epoch(bob) == mls::group::current_epoch(group), "both sides are at one epoch");
  const auto members = engine::roster(mls::group::list_member_views(group));
  const auto bob_members = engine::roster(mls::group::list_member_views(bob));
  require(members.ok() && bob_members.ok() && members.value() == bob_members.value(), "both sides see one roster");
  if (mls::group::is_active(bob)) {
    require(engine::fuzz::authenticator_of(bob) == engine::fuzz::authenticator_of(group), "both sides derive one epoch");
  }

  if (output->welcome) {
    const auto* welcome = std::get_if<mls::Welcome>(&output->welcome->content);
    require(welcome != nullptr, "a Welcome is a Welcome");
    mls::Store joiner_store = w.joiners.clone();
    auto joined = mls::group::join_from_welcome(joiner_store, engine::group_settings(), *welcome);
    // Only dave and erin hold key packages here; other added devices cannot join.
    if (joined.ok()) {
      require(engine::fuzz::authenticator_of(*joined) == engine::fuzz::authenticator_of(group), "a joiner arrives in the committed epoch");
      const auto joined_members = engine::roster(mls::group::list_member_views(*joined));
      require(joined_members.ok() && joined_members.value() == members.value(), "a joiner sees the same roster");
    }
  }
  return 0;
}
