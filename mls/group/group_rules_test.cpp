// The group layer's own rules where the official vectors do not reach:
// proposal lists (RFC 9420 section 12.2), received commits that break them,
// epochs, removal, PSKs and the store records.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mls/common/reasons.h"
#include "at_time.h"
#include "group_test_support.h"
#include "proposals.h"
#include "mls/group/reasons.h"
#include "mls/keypackage/held_key_package.h"
#include "mls/keypackage/key_package_ref.h"
#include "mls/keypackage/reasons.h"
#include "mls/keypackage/validate.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/testing/verdict.h"
#include "mls/treekem/reasons.h"

namespace mls::group {
namespace {

using mls::testing::meets;
using mls::testing::Verdict;
using testing::Device;
using testing::ThreeMembers;
using namespace tree::literals;

// Seconds in one day; KeyPackage lifetimes below are set as offsets from the wall clock in these
// units, so 100 * kDay is 8,640,000 seconds back.
constexpr std::uint64_t kDay = 86'400;

// Wrap each proposal body in a Proposal so that the tables below read as lists of changes rather
// than of constructors.
Proposal remove(tree::LeafIndex leaf) { return Proposal{RemoveProposal{leaf}}; }
Proposal add(KeyPackage kp) { return Proposal{AddProposal{std::move(kp)}}; }
Proposal extensions(Extensions exts) { return Proposal{GroupContextExtensionsProposal{std::move(exts)}}; }

Proposal psk(PreSharedKeyID id) { return Proposal{PreSharedKeyProposal{std::move(id)}}; }
// The nonce is nonce_size bytes of 0x42. The default length, crypto::kHashSize, is the one the
// list rules accept. The wrong-size row passes 16 and is refused with psk_nonce_size.
PreSharedKeyID external_psk(const std::string& id, std::size_t nonce_size = crypto::kHashSize) {
  PreSharedKeyID out;
  out.psk_type = PskType::external;
  out.psk_id = to_bytes(id);
  out.psk_nonce = Bytes(nonce_size, 0x42);
  return out;
}
// A resumption PSK id for this test group at the given epoch. Only the application usage is
// accepted in a commit's list; reinit and branch are refused with resumption_usage.
PreSharedKeyID resumption_psk(std::uint64_t epoch, ResumptionPskUsage usage = ResumptionPskUsage::application) {
  PreSharedKeyID out;
  out.psk_type = PskType::resumption;
  out.usage = usage;
  out.psk_group_id = testing::group_id();
  out.psk_epoch = epoch;
  out.psk_nonce = Bytes(crypto::kHashSize, 0x24);
  return out;
}

// An Update of `device`'s leaf with a fresh encryption key, signed by it.
Proposal update_of(Device& device) {
  // Starts from the device's own copy of its current leaf, so every field not changed below stays
  // as the tree holds it.
  LeafNode leaf = *device.data().tree.leaf(device.leaf());
  // A fresh HPKE key; an Update that kept the old key would collide with the key already in the
  // tree.
  leaf.encryption_key = crypto::generate_hpke_key_pair()->public_key;
  leaf.leaf_node_source = LeafNodeSource::update;
  // The source and lifetime are set before signing because both are part of what the signature
  // covers.
  leaf.lifetime = {};
  // The to-be-signed data includes the group id and the leaf index, so the signature binds this
  // leaf to this group and position and is made only after every field above is final.
  leaf.signature = *crypto::sign_with_label(device.keys.private_key.view(), "LeafNodeTBS",
                                            leaf_node_tbs(leaf, testing::group_id(), device.leaf()));
  return Proposal{UpdateProposal{std::move(leaf)}};
}

// ---------------------------------------------------------------------------
// Proposal lists, committed by Alice (leaf 0) in a group with Bob (1) and
// Carol (2); leaf 3 is blank.

struct ListRow {
  const char* name;
  // Built at run time from the fixture, so rows that need a member's device or Dave's KeyPackages
  // can get them.
  std::function<std::vector<CommittedProposal>(ThreeMembers&)> proposals;
  Verdict verdict;
  // Checked only for accepted rows. The loop never reads it when the verdict is an error, so those
  // rows leave it false.
  bool path_required = false;
};

// Marks each proposal as sent by leaf 0, Alice. She is also the committer, so these lists hold
// only her own proposals.
std::vector<CommittedProposal> by_alice(std::vector<Proposal> proposals) {
  std::vector<CommittedProposal> out;
  for (auto& p : proposals) out.push_back(CommittedProposal{std::move(p), 0_leaf});
  return out;
}

// Each row builds a proposal list from the fixture and applies it with Alice as committer; the
// verdict is either acceptance or the one reason the list breaks, and rows that differ in a single
// detail isolate which rule refuses.
TEST(ProposalList, AcceptsWhatACommitMayCarryAndRefusesTheRest) {
  ThreeMembers fx;
  // One timestamp for the whole table, so the lifetime rows fall a fixed distance either side of
  // the time apply_proposals judges them by.
  const std::uint64_t now = wall_clock_seconds();
  // Dave is not in the group. The rows show that each key_package call gives a new encryption key
  // but keeps his signature key.
  Device dave("dave");
  // Accepted rows also state whether a path is required. Lists of removes, updates, extensions or
  // nothing need one, while adds or PSKs alone do not.
  const std::vector<ListRow> rows = {
      {"empty list", [](ThreeMembers&) { return by_alice({}); }, Verdict::accepted(), true},
      {"remove of another member", [](ThreeMembers&) { return by_alice({remove(2_leaf)}); }, Verdict::accepted(), true},
      {"remove of the committer", [](ThreeMembers&) { return by_alice({remove(0_leaf)}); },
       GroupReason::committer_removed},
      {"two removes of one leaf",
       [](ThreeMembers&) {
         // Both removes name leaf 2, so the list changes one leaf twice.
         return by_alice({remove(2_leaf), remove(2_leaf)});
       },
       GroupReason::two_changes_to_leaf},
      {"remove of a blank leaf", [](ThreeMembers&) { return by_alice({remove(3_leaf)}); },
       GroupReason::remove_of_blank},
      {"remove beyond the tree", [](ThreeMembers&) { return by_alice({remove(1000_leaf)}); },
       GroupReason::remove_of_blank},
      {"update from another member",
       [](ThreeMembers& f) {
         // Bob proposed his Update and Alice commits it: accepted, and a path is required.
         return std::vector{CommittedProposal{update_of(f.bob), 1_leaf}};
       },
       Verdict::accepted(), true},
      {"update from the committer",
       [](ThreeMembers& f) {
         // The committer's own leaf cannot be updated by a proposal in her own commit, so this is
         // refused with committer_update.
         return std::vector{CommittedProposal{update_of(f.alice), 0_leaf}};
       },
       GroupReason::committer_update},
      {"update and remove of one leaf",
       [](ThreeMembers& f) {
         // Bob's Update and Alice's Remove both touch leaf 1; the sender differs, but the leaf is
         // the same.
         return std::vector{CommittedProposal{update_of(f.bob), 1_leaf}, CommittedProposal{remove(1_leaf), 0_leaf}};
       },
       GroupReason::two_changes_to_leaf},
      {"add of a fresh KeyPackage", [&dave](ThreeMembers&) { return by_alice({add(dave.key_package())}); },
       Verdict::accepted(), false},
      {"add of an existing member's KeyPackage", [](ThreeMembers& f) { return by_alice({add(f.bob_key_package)}); },
       LeafReason::encryption_key_in_tree},
      {"add of a new KeyPackage of an existing member",
       [](ThreeMembers& f) { return by_alice({add(f.bob.key_package())}); }, LeafReason::signature_key_in_tree},
      {"add of a member removed in the same list",
       [](ThreeMembers& f) {
         // Unlike the row above, this is accepted. The Remove of leaf 1 in the same list means
         // Bob's signature key no longer counts as in the tree when his new KeyPackage is added.
         return by_alice({add(f.bob.key_package()), remove(1_leaf)});
       },
       Verdict::accepted(), true},
      {"two adds of one KeyPackage",
       [&dave](ThreeMembers&) {
         // One KeyPackage copied into two adds, so the second add brings an encryption key the
         // first already placed.
         const KeyPackage kp = dave.key_package();
         return by_alice({add(kp), add(kp)});
       },
       LeafReason::encryption_key_in_tree},
      {"add of an expired KeyPackage",
       [&dave, now](ThreeMembers&) { return by_alice({add(dave.key_package(false, now - 100 * kDay))}); },
       KeyPackageReason::lifetime},
      {"add of a KeyPackage not valid yet",
       [&dave, now](ThreeMembers&) { return by_alice({add(dave.key_package(false, now + kDay))}); },
       KeyPackageReason::lifetime},
      {"group context extensions the members support",
       [](ThreeMembers&) { return by_alice({extensions({make_extension(ApplicationId{to_bytes("app")})})}); },
       Verdict::accepted(), true},
      {"two group context extensions proposals",
       [](ThreeMembers&) {
         // Even two empty proposals are refused; a list may carry one group-context-extensions
         // proposal at most.
         return by_alice({extensions({}), extensions({})});
       },
       GroupReason::two_context_extensions},
      {"group context extension a member lacks",
       [](ThreeMembers&) {
         // An extension type that the members' capabilities do not list, so
         // member_lacks_context_extension.
         return by_alice({extensions({Extension{0xff00, {}}})});
       },
       GroupReason::member_lacks_context_extension},
      {"required capabilities every member meets: default types and basic credentials",
       [](ThreeMembers&) {
         // Required capabilities that name only types the verdict shows every member already
         // supports, with basic credentials, which all fixture members use.
         return by_alice({extensions({make_extension(RequiredCapabilities{
             {kExtensionApplicationId, kExtensionApplicationId}, {1}, {static_cast<std::uint16_t>(CredentialType::basic)}})})});
       },
       Verdict::accepted(), true},
      {"required capability a member lacks",
       [](ThreeMembers&) {
         // A required extension type that no member lists, refused before any context is changed.
         return by_alice({extensions({make_extension(RequiredCapabilities{{0xff01}, {}, {}})})});
       },
       GroupReason::member_lacks_required_extension},
      {"external PSK", [](ThreeMembers&) { return by_alice({psk(external_psk("k"))}); }, Verdict::accepted(), false},
      {"one PSK twice",
       [](ThreeMembers&) {
         // Two proposals with identical ids, including identical nonces, so repeated_psk.
         return by_alice({psk(external_psk("k")), psk(external_psk("k"))});
       },
       GroupReason::repeated_psk},
      {"PSK nonce of the wrong size", [](ThreeMembers&) { return by_alice({psk(external_psk("k", 16))}); },
       GroupReason::psk_nonce_size},
      {"resumption PSK for the application", [](ThreeMembers&) { return by_alice({psk(resumption_psk(1))}); },
       Verdict::accepted(), false},
      {"resumption PSK for a reinit",
       [](ThreeMembers&) { return by_alice({psk(resumption_psk(1, ResumptionPskUsage::reinit))}); },
       GroupReason::resumption_usage},
      {"resumption PSK for a branch",
       [](ThreeMembers&) { return by_alice({psk(resumption_psk(1, ResumptionPskUsage::branch))}); },
       GroupReason::resumption_usage},
      {"reinit", [](ThreeMembers&) { return by_alice({Proposal{ReInitProposal{}}}); },
       GroupReason::proposal_not_accepted},
      {"external init", [](ThreeMembers&) { return by_alice({Proposal{ExternalInitProposal{}}}); },
       GroupReason::proposal_not_accepted},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row works on its own clone of Alice's saved state, so one row's changes never reach the
    // next or her live group.
    auto next = fx.alice.data().clone_saved();
    // The shared `now` is the time against which the expired and not-yet-valid KeyPackage rows are
    // judged.
    auto applied = apply_proposals(*next, 0_leaf, row.proposals(fx), now);
    // An assertion failure ends the whole test at the first mismatching row; SCOPED_TRACE prints
    // that row's name.
    ASSERT_TRUE(meets(applied, row.verdict));
    if (applied.ok()) {
      // path_required has meaning only for a list that applied.
      EXPECT_EQ(applied->path_required, row.path_required);
    }
  }
}

// ---------------------------------------------------------------------------
// Commits built outside the library, sent by Bob, received by Alice. The
// accepted rows show that the others fail for the rule they break alone.

struct ForgedRow {
  const char* name;
  // Dave is passed in so that each add row gets a KeyPackage made at that moment.
  std::function<std::vector<Proposal>(ThreeMembers&, Device& dave)> proposals;
  // Whether forge_commit attaches an UpdatePath to the commit.
  bool with_path;
  Verdict verdict;
};

TEST(ReceivedCommit, ListAndPathRules) {
  ThreeMembers fx;
  Device dave("dave");
  // An add-only commit may omit the path, while a remove or an empty commit without one is refused
  // with path_missing.
  const std::vector<ForgedRow> rows = {
      {"an add without a path", [](ThreeMembers&, Device& d) { return std::vector{add(d.key_package())}; }, false,
       Verdict::accepted()},
      {"an add with a path", [](ThreeMembers&, Device& d) { return std::vector{add(d.key_package())}; }, true,
       Verdict::accepted()},
      {"a remove with a path", [](ThreeMembers&, Device&) { return std::vector{remove(2_leaf)}; }, true,
       Verdict::accepted()},
      {"a remove without a path", [](ThreeMembers&, Device&) { return std::vector{remove(2_leaf)}; }, false,
       GroupReason::path_missing},
      {"an empty commit without a path", [](ThreeMembers&, Device&) { return std::vector<Proposal>{}; }, false,
       GroupReason::path_missing},
      {"two removes of one leaf",
       [](ThreeMembers&, Device&) {
         // Sent with a path, so the only rule this breaks is the duplicate leaf.
         return std::vector{remove(2_leaf), remove(2_leaf)};
       },
       true, GroupReason::two_changes_to_leaf},
      {"an add of an existing member's KeyPackage",
       [](ThreeMembers& f, Device&) { return std::vector{add(f.bob_key_package)}; }, false,
       LeafReason::encryption_key_in_tree},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // forge_commit builds and signs Bob's commit without the library's own commit checks, so it
    // can carry lists the library itself would refuse to send.
    const MLSMessage commit = testing::forge_commit(fx.bob, row.proposals(fx, dave), row.with_path);
    // Alice receives into her live group and store; refusals must come from the receiving side's
    // checks.
    auto received = receive_message(*fx.alice.group, fx.alice.store, commit);
    EXPECT_TRUE(meets(received, row.verdict));
    if (received.ok()) {
      // Accepted commits come back validated, not applied.
      EXPECT_TRUE(std::holds_alternative<ValidatedCommit>(received->content));
    }
    // This holds for accepted rows too. Receiving does not advance the epoch, so every row meets
    // Alice at epoch 1.
    EXPECT_EQ(current_epoch(*fx.alice.group), 1u);
  }
}

// KeyPackages verified earlier in the request skip only their signature
// checks: every other rule for an Add still holds.
TEST(OwnCommit, VerifiedKeyPackagesStillMeetTheGroupRules) {
  ThreeMembers fx;
  Device dave("dave");
  const KeyPackage dave_kp = dave.key_package();
  // Valid as of 200 days ago, which is when it is verified below; by now its lifetime has lapsed.
  const KeyPackage expired = dave.key_package(false, wall_clock_seconds() - 200 * kDay);
  const struct {
    const char* name;
    std::vector<KeyPackage> key_packages;
    // The time verify_key_packages checks lifetimes against. Each case passes that step, so any
    // refusal comes from commit_add_members.
    std::uint64_t verified_at;
    Verdict verdict;
  } cases[] = {
      {"a member's KeyPackage", {fx.bob_key_package}, wall_clock_seconds(), LeafReason::encryption_key_in_tree},
      {"the same one twice", {dave_kp, dave_kp}, wall_clock_seconds(), LeafReason::encryption_key_in_tree},
      {"two of one device", {dave_kp, dave.key_package()}, wall_clock_seconds(), LeafReason::signature_key_in_tree},
      {"expired since its verification", {expired}, wall_clock_seconds() - 200 * kDay, KeyPackageReason::lifetime},
      {"a newcomer", {dave_kp}, wall_clock_seconds(), Verdict::accepted()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<keypackage::VerifiedKeyPackage> verified;
    // One result per input KeyPackage, in order; a failure here would mean the case tests the
    // wrong step.
    for (auto& one : keypackage::verify_key_packages(c.key_packages, c.verified_at)) {
      ASSERT_TRUE(one.ok()) << one.error();
      verified.push_back(std::move(*one));
    }
    // The commit judges lifetimes by the present time, not verified_at, which is why the expired
    // case still fails.
    const auto output = commit_add_members(*fx.alice.group, fx.alice.signer(), verified);
    EXPECT_TRUE(meets(output, c.verdict));
  }
}

TEST(OwnCommit, RefusesWhatAReceiverWouldRefuse) {
  ThreeMembers fx;
  // A reference to Alice's live group; each refused call below must leave it able to commit again.
  Group& group = *fx.alice.group;
  EXPECT_TRUE(
      meets(commit_remove_members(group, fx.alice.signer(), {fx.alice.leaf()}), GroupReason::committer_removed));
  EXPECT_TRUE(meets(commit_remove_members(group, fx.alice.signer(), {2_leaf, 2_leaf}), GroupReason::two_changes_to_leaf));
  EXPECT_TRUE(meets(commit_add_members(group, fx.alice.signer(), {fx.bob_key_package}),
                    LeafReason::encryption_key_in_tree));
  // An empty list of KeyPackages leaves nothing to commit and is refused before any commit is
  // started.
  EXPECT_TRUE(meets(commit_add_members(group, fx.alice.signer(), std::vector<KeyPackage>{}),
                    GroupReason::nothing_to_commit));
  // None of these left a commit pending.
  EXPECT_TRUE(commit_remove_members(*fx.alice.group, fx.alice.signer(), {2_leaf}).ok());
}

// ---------------------------------------------------------------------------

TEST(ReceivedCommit, OnlyOfTheCurrentEpoch) {
  ThreeMembers fx;
  Device dave("dave");
  Device erin("erin");
  // Alice makes two commits and applies each, moving from epoch 1 to 3, while Bob and Carol stay
  // at 1.
  auto first = commit_add_members(*fx.alice.group, fx.alice.signer(), {dave.key_package()});
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(apply_own_commit(*fx.alice.group, fx.alice.store).ok());
  auto second = commit_add_members(*fx.alice.group, fx.alice.signer(), {erin.key_package()});
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(apply_own_commit(*fx.alice.group, fx.alice.store).ok());

  // Bob moves to epoch 2.
  ASSERT_TRUE(fx.bob.follow(first->commit).ok());
  // The same commit again, now one epoch behind Bob.
  EXPECT_TRUE(meets(fx.bob.follow(first->commit), GroupReason::other_group_or_epoch)) << "a commit of the past epoch";
  // The second commit was made at epoch 2, one ahead of Carol.
  EXPECT_TRUE(meets(fx.carol.follow(second->commit), GroupReason::other_group_or_epoch))
      << "a commit of the next epoch";
  // The refusal left Carol's group where it was.
  EXPECT_EQ(current_epoch(*fx.carol.group), 1u);
  // Taken in order, each commit matches the receiver's epoch and Carol catches up to 3.
  ASSERT_TRUE(fx.carol.follow(first->commit).ok());
  ASSERT_TRUE(fx.carol.follow(second->commit).ok());
  ASSERT_TRUE(fx.bob.follow(second->commit).ok());
  // Equal epoch authenticators show that all three derived the same key schedule for epoch 3.
  EXPECT_TRUE(equal(epoch_authenticator(*fx.carol.group), epoch_authenticator(*fx.alice.group)));
  EXPECT_TRUE(equal(epoch_authenticator(*fx.bob.group), epoch_authenticator(*fx.alice.group)));
}

// The store keys of the group's records: "G", a kind byte, the group id.
std::vector<Bytes> record_keys(const Store& store) {
  // Walks every entry in the store and keeps only this group's record keys. key[1] is the kind
  // byte the tests below switch on.
  std::vector<Bytes> keys;
  store.for_each([&keys](BytesView key, BytesView) {
    const Bytes& id = testing::group_id();
    // The length check comes first, so subspan(2) has exactly the id's length. Keys of other
    // groups or other layouts are skipped.
    if (key.size() == id.size() + 2 && key[0] == 'G' && equal(key.subspan(2), id)) {
      keys.emplace_back(key.begin(), key.end());
    }
  });
  return keys;
}

bool same_records(const Store& a, const Store& b) {
  // With equal sizes, and every key of `a` found in `b` with an equal value, the two hold the same
  // records.
  bool same = a.size() == b.size();
  a.for_each([&](BytesView key, BytesView value) {
    // A null result means `b` lacks the key, which makes the stores differ.
    const Secret* other = b.get(key);
    same = same && other != nullptr && equal(other->view(), value);
  });
  return same;
}

TEST(Removal, TheRemovedMemberGoesInactive) {
  ThreeMembers fx;
  // Alice removes Carol; the fixture starts at epoch 1, so this commit leads to epoch 2.
  auto removal = commit_remove_members(*fx.alice.group, fx.alice.signer(), {fx.carol.leaf()});
  ASSERT_TRUE(removal.ok());
  ASSERT_TRUE(apply_own_commit(*fx.alice.group, fx.alice.store).ok());
  // Bob and Carol both process the commit; Carol learns of her own removal from it.
  ASSERT_TRUE(fx.bob.follow(removal->commit).ok());
  ASSERT_TRUE(fx.carol.follow(removal->commit).ok());
  EXPECT_TRUE(is_active(*fx.bob.group));
  EXPECT_FALSE(is_active(*fx.carol.group));
  // Alice and Bob remain.
  EXPECT_EQ(list_members(*fx.bob.group).size(), 2u);

  // Inactive in the store too, kept as one record of what its members were,
  // still a group that exists, and refusing everything.
  EXPECT_EQ(record_keys(fx.carol.store).size(), 1u);
  // Reloaded from Carol's store, the group comes back with the epoch and members it had when she
  // was removed.
  auto loaded = load_group(fx.carol.store, testing::group_id());
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_FALSE(is_active(**loaded));
  EXPECT_EQ(current_epoch(**loaded), 2u);
  const auto members = list_members(**loaded);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].credential, fx.alice.credential);
  EXPECT_EQ(members[1].credential, fx.bob.credential);
  // Creating a group under the same id fails, because the inactive record still claims it.
  EXPECT_FALSE(
      create_group_with_id(fx.carol.store, fx.carol.signer(), fx.carol.settings, testing::group_id(), fx.carol.credential)
          .ok());
  // A message Alice sends at epoch 2, used to test both receivers.
  auto message = encrypt_application_message(*fx.alice.group, fx.alice.store, fx.alice.signer(), to_bytes("hi"));
  ASSERT_TRUE(message.ok());
  // Carol can no longer read, send or commit.
  EXPECT_FALSE(receive_message(*fx.carol.group, fx.carol.store, *message).ok());
  EXPECT_FALSE(encrypt_application_message(*fx.carol.group, fx.carol.store, fx.carol.signer(), to_bytes("x")).ok());
  EXPECT_FALSE(commit_remove_members(*fx.carol.group, fx.carol.signer(), {0_leaf}).ok());
  // Bob, still a member, decrypts it, which shows the message itself was valid.
  auto received = receive_message(*fx.bob.group, fx.bob.store, *message);
  ASSERT_TRUE(received.ok()) << received.error();
  EXPECT_EQ(std::get<ApplicationMessage>(received->content).data, to_bytes("hi"));
}

TEST(Removal, NoticedWhenANewcomerTakesTheLeaf) {
  ThreeMembers fx;
  Device dave("dave");
  // Dave lands on Carol's leaf, the leftmost blank one once she is removed.
  const MLSMessage commit = testing::forge_commit(fx.bob, {remove(fx.carol.leaf()), add(dave.key_package())}, true);
  // Carol's leaf is filled again by Dave in the same commit. She must still see that she is out,
  // not take the new leaf as hers.
  ASSERT_TRUE(fx.carol.follow(commit).ok());
  EXPECT_FALSE(is_active(*fx.carol.group));
  // The same commit leaves Alice active.
  ASSERT_TRUE(fx.alice.follow(commit).ok());
  EXPECT_TRUE(is_active(*fx.alice.group));
}

// ---------------------------------------------------------------------------
// PSKs in this device's own commits, received by Bob.

struct PskRow {
  const char* name;
  std::uint32_t kept_epochs;  // Alice's and Bob's resumption_psk_epochs
  bool bob_holds_external;
  // Given Alice's epoch after the extra commit, so rows can name that epoch, the one before or the
  // one after.
  std::function<PreSharedKeyID(std::uint64_t epoch)> psk;
  bool committed;  // Alice holds it
  bool followed;   // Bob holds it
};

// Every PSK refused in these rows is refused as not held.
Verdict held_if(bool held) { return held ? Verdict::accepted() : Verdict(GroupReason::psk_not_held); }

TEST(Psk, ExternalAndResumption) {
  // Example: after the extra commit the epoch is 2. With 2 kept, the secrets of epochs 1 and 2 are
  // held, so asking for 1 works; with 1 kept only epoch 2 is held; epoch 3 does not exist yet.
  const std::vector<PskRow> rows = {
      {"external, held by both", 0, true, [](std::uint64_t) { return external_psk("shared"); }, true, true},
      {"external, not held by Bob", 0, false, [](std::uint64_t) { return external_psk("shared"); }, true, false},
      {"external, held by none", 0, true, [](std::uint64_t) { return external_psk("other"); }, false, false},
      {"resumption of this epoch, none kept", 0, true, [](std::uint64_t e) { return resumption_psk(e); }, false,
       false},
      {"resumption of this epoch", 1, true, [](std::uint64_t e) { return resumption_psk(e); }, true, true},
      {"resumption of the epoch before", 2, true, [](std::uint64_t e) { return resumption_psk(e - 1); }, true, true},
      {"resumption of the epoch before, one kept", 1, true, [](std::uint64_t e) { return resumption_psk(e - 1); },
       false, false},
      {"resumption of a later epoch", 2, true, [](std::uint64_t e) { return resumption_psk(e + 1); }, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // ThreeMembers gives these settings to all three members, so Alice and Bob keep the same
    // number of epochs.
    Settings settings = default_settings(wall_clock_seconds());
    settings.resumption_psk_epochs = row.kept_epochs;
    // Only the id "shared" resolves to a secret, so the "other" row finds no holder.
    settings.external_psk = [](BytesView id) -> std::optional<Secret> {
      if (!equal(id, to_bytes("shared"))) return std::nullopt;
      return Secret(to_bytes("shared secret"));
    };
    ThreeMembers fx(settings);
    // Only Bob loses the resolver, so Alice can commit the PSK but Bob cannot follow it.
    if (!row.bob_holds_external) fx.bob.data().settings.external_psk = nullptr;
    // One epoch more, so that an earlier one exists.
    auto grow = commit_remove_members(*fx.alice.group, fx.alice.signer(), {fx.carol.leaf()});
    ASSERT_TRUE(grow.ok());
    ASSERT_TRUE(apply_own_commit(*fx.alice.group, fx.alice.store).ok());
    // Carol is removed and is not needed; only Bob receives from here on.
    ASSERT_TRUE(fx.bob.follow(grow->commit).ok());

    const std::uint64_t epoch = current_epoch(*fx.alice.group);
    // Alice's PSKs are resolved when the commit is made; one she does not hold stops it there,
    // with nothing pending to apply.
    auto commit = commit_proposals_at(*fx.alice.group, fx.alice.signer(), {psk(row.psk(epoch))},
                                      wall_clock_seconds());
    ASSERT_TRUE(meets(commit, held_if(row.committed)));
    // A refused commit leaves nothing to apply or follow.
    if (!commit.ok()) continue;
    ASSERT_TRUE(apply_own_commit(*fx.alice.group, fx.alice.store).ok());
    // Bob resolves the PSK against his own settings and kept secrets.
    EXPECT_TRUE(meets(fx.bob.follow(commit->commit), held_if(row.followed)));
    if (row.followed) {
      // Equal authenticators show both mixed the same PSK secret into the new epoch.
      EXPECT_TRUE(equal(epoch_authenticator(*fx.bob.group), epoch_authenticator(*fx.alice.group)));
    }
  }
}

TEST(Psk, ResumptionPsksKeptAreTheLatestAndSaved) {
  Settings settings = default_settings(wall_clock_seconds());
  settings.resumption_psk_epochs = 2;
  ThreeMembers fx(settings);
  auto commit = commit_remove_members(*fx.alice.group, fx.alice.signer(), {fx.carol.leaf()});
  ASSERT_TRUE(commit.ok());
  ASSERT_TRUE(apply_own_commit(*fx.alice.group, fx.alice.store).ok());
  // After the commit from epoch 1 to 2, the two latest secrets are kept, oldest first.
  const auto& kept = fx.alice.data().resumption_psks;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].epoch, 1u);
  EXPECT_EQ(kept[1].epoch, 2u);

  // Reloading shows that the setting and the kept secrets are both saved with the group's records.
  auto loaded = load_group(fx.alice.store, testing::group_id());
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  const auto& reloaded = data_of(**loaded);
  EXPECT_EQ(reloaded.settings.resumption_psk_epochs, 2u);
  ASSERT_EQ(reloaded.resumption_psks.size(), 2u);
  // The secret itself survives the round trip, not only its epoch.
  EXPECT_TRUE(reloaded.resumption_psks[1].secret == kept[1].secret);

  // The default keeps none, so none is at rest.
  ThreeMembers plain;
  EXPECT_TRUE(plain.alice.data().resumption_psks.empty());
}

// ---------------------------------------------------------------------------
// Records.

TEST(Records, AGroupMissingOneRecordIsAbsent) {
  ThreeMembers fx;
  const auto keys = record_keys(fx.bob.store);
  // A member's group is saved as six records, with kind bytes 1 to 6.
  ASSERT_EQ(keys.size(), 6u);
  for (const Bytes& key : keys) {
    // Each pass removes one record from a fresh clone and leaves the rest intact.
    Store store = fx.bob.store.clone();
    store.erase(key);
    auto loaded = load_group(store, testing::group_id());
    // Loading succeeds but finds no group: a partial set reads as absent, not as an error.
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_FALSE(loaded->has_value());
  }
  auto loaded = load_group(fx.bob.store, testing::group_id());
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  // The intact store still loads to the same epoch state as Bob's live group.
  EXPECT_TRUE(equal(epoch_authenticator(**loaded), epoch_authenticator(*fx.bob.group)));
}

// Bob's records of a member's group, Carol's of the group she was removed from.
TEST(Records, ACorruptedRecordFailsLoad) {
  ThreeMembers fx;
  auto removal = commit_remove_members(*fx.alice.group, fx.alice.signer(), {fx.carol.leaf()});
  ASSERT_TRUE(removal.ok());
  // Only Carol follows. Bob stays a member at epoch 1 with six records, and Carol holds the single
  // inactive record.
  ASSERT_TRUE(fx.carol.follow(removal->commit).ok());
  // The reason by the kind byte of the damaged record's key.
  const std::map<std::uint8_t, RecordReason> refusal{
      {1, RecordReason::malformed_group},     {2, RecordReason::malformed_tree},
      {3, RecordReason::malformed_group},     {4, RecordReason::malformed_group},
      {5, RecordReason::malformed_path_keys}, {6, RecordReason::malformed_secret_tree}};
  for (const Store* saved_store : {&fx.bob.store, &fx.carol.store}) {
    for (const Bytes& key : record_keys(*saved_store)) {
      // A view into the saved store, which the loop never writes; changes go to clones.
      const BytesView saved = saved_store->get(key)->view();
      // One byte added, and below one byte dropped; both must be refused, so each record's decoder
      // has to consume exactly its bytes.
      Bytes extended(saved.begin(), saved.end());
      extended.push_back(0);
      const std::vector<std::pair<const char*, Bytes>> changes = {
          {"truncated", Bytes(saved.begin(), saved.end() - 1)}, {"extended", extended}};
      for (const auto& [how, changed] : changes) {
        SCOPED_TRACE(std::string(how) + " record " + std::to_string(key[1]) + " of " +
                     (saved_store == &fx.bob.store ? "a member" : "a removed device"));
        // Every change is made on its own clone, so one damaged record is seen at a time.
        Store store = saved_store->clone();
        store.put(key, changed);
        // refusal.at throws for a kind byte outside the map, so an unexpected record kind fails
        // the test.
        EXPECT_TRUE(meets(load_group(store, testing::group_id()), refusal.at(key[1])));
      }
    }
  }
  // A member's record beside the removed device's one leaves it unclear which holds.
  for (const Bytes& key : record_keys(fx.bob.store)) {
    // Kind 1 is skipped because Carol's store already holds a kind-1 record; each of Bob's other
    // kinds is placed beside it.
    if (key[1] == 1) continue;
    SCOPED_TRACE("member record " + std::to_string(key[1]) + " beside the inactive one");
    Store store = fx.carol.store.clone();
    // One of a member's records placed beside the inactive record.
    store.put(key, fx.bob.store.get(key)->view());
    EXPECT_TRUE(meets(load_group(store, testing::group_id()), RecordReason::inconsistent));
  }
}

// Records written before the resumption PSKs came (meta version 1, keys
// without their list) load as keeping none.
TEST(Records, VersionOneRecordsStillLoad) {
  ThreeMembers fx;
  const auto keys = record_keys(fx.bob.store);
  Store store = fx.bob.store.clone();
  for (const Bytes& key : keys) {
    const BytesView saved = store.get(key)->view();
    Bytes old(saved.begin(), saved.end());
    if (key[1] == 1) {  // meta: version byte, the setting at the end
      // Current meta records begin with version byte 2.
      ASSERT_EQ(old[0], 2);
      old[0] = 1;
      // Four bytes: the width of the uint32 resumption_psk_epochs setting.
      old.resize(old.size() - 4);
    } else if (key[1] == 4) {  // keys: the empty list at the end
      // Bob keeps no resumption PSKs by default, so the list ends the keys record as one zero
      // byte.
      ASSERT_EQ(old.back(), 0);
      old.pop_back();
    }
    store.put(key, old);
  }
  auto loaded = load_group(store, testing::group_id());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_TRUE(equal(epoch_authenticator(**loaded), epoch_authenticator(*fx.bob.group)));
  // A missing setting is read as keeping none.
  EXPECT_EQ(data_of(**loaded).settings.resumption_psk_epochs, 0u);
}

TEST(Records, KeyPackagesAfterJoin) {
  for (const bool last_resort : {false, true}) {
    SCOPED_TRACE(last_resort ? "last resort" : "normal");
    Device alice("alice");
    Device bob("bob");
    alice.create();
    // The same flow runs with a normal and with a last-resort KeyPackage.
    const KeyPackage kp = bob.key_package(last_resort);
    auto output = commit_add_members(*alice.group, alice.signer(), {kp});
    ASSERT_TRUE(output.ok());
    ASSERT_TRUE(bob.join(*output).ok());
    // Looked up by its reference in Bob's store after the join.
    auto held = keypackage::find_key_package(bob.store, keypackage::key_package_ref(kp));
    ASSERT_TRUE(held.ok());
    // A normal KeyPackage is gone once used to join; a last-resort one stays held.
    EXPECT_EQ(held->has_value(), last_resort);
  }
}

TEST(Records, AWelcomeForAGroupThatExistsFails) {
  Device alice("alice");
  Device bob("bob");
  alice.create();
  auto output = commit_add_members(*alice.group, alice.signer(), {bob.key_package(true)});
  ASSERT_TRUE(output.ok());
  ASSERT_TRUE(bob.join(*output).ok());
  // A copy of the store taken before the second attempt, compared once it fails.
  const Store before = bob.store.clone();
  // The same Welcome again, for a group Bob already holds as a member.
  EXPECT_FALSE(bob.join(*output).ok());
  EXPECT_TRUE(same_records(bob.store, before)) << "the group as saved is untouched";
}

// ---------------------------------------------------------------------------
// Bob is added with a last-resort KeyPackage, removed, and added again with a
// fresh one; he followed his removal. A Welcome replaces his saved group only
// when he was removed from it and the Welcome is of a later epoch.

CommitOutput committed(Result<CommitOutput> output) {
  // Reports a failed result as a gtest failure, so the fixture's constructor can chain commits
  // without checking each result.
  EXPECT_TRUE(output.ok()) << output.error();
  return std::move(*output);
}

// Fixture: Alice's group, Bob joined at epoch 1, removed at 2, added back at 3, plus two Welcomes
// of epoch 3 that Alice never applies.
struct Readded {
  Device alice{"alice"};
  Device bob{"bob"};
  std::optional<CommitOutput> first;     // epoch 1
  Store bob_as_member;                   // Bob's store at epoch 1
  std::optional<CommitOutput> again;     // epoch 3
  std::optional<CommitOutput> treeless;  // the same add without the ratchet tree, never applied
  std::optional<CommitOutput> for_dave;  // an add of another device instead, never applied

  Readded() {
    alice.create();
    first = committed(commit_add_members(*alice.group, alice.signer(), {bob.key_package(true)}));
    EXPECT_TRUE(apply_own_commit(*alice.group, alice.store).ok());
    EXPECT_TRUE(bob.join(*first).ok());
    // Bob's store while he is a member at epoch 1; bob_store rebuilds member-state records from
    // it.
    bob_as_member = bob.store.clone();
    auto removal = committed(commit_remove_members(*alice.group, alice.signer(), {bob.leaf()}));
    EXPECT_TRUE(apply_own_commit(*alice.group, alice.store).ok());
    // Bob follows his own removal, so his store now holds the single inactive record.
    EXPECT_TRUE(bob.follow(removal.commit).ok());

    // A normal KeyPackage, so both it and the last-resort one from the first join are held in
    // Bob's store.
    const KeyPackage fresh = bob.key_package();
    // Both alternative adds are made on copies at epoch 2, before `again`, so their Welcomes are
    // of epoch 3 like `again`'s.
    treeless = add_on_a_copy(fresh, false);
    Device dave("dave");
    for_dave = add_on_a_copy(dave.key_package(), true);
    // Committed and applied on Alice's live group, which ends at epoch 3.
    again = committed(commit_add_members(*alice.group, alice.signer(), {fresh}));
    EXPECT_TRUE(apply_own_commit(*alice.group, alice.store).ok());
  }

  CommitOutput add_on_a_copy(const KeyPackage& kp, bool ratchet_tree) {
    // A separate Group loaded from Alice's records; a commit on it leaves alice.group untouched.
    auto copy = load_group(alice.store, testing::group_id());
    EXPECT_TRUE(copy.ok() && copy->has_value());
    // With the ratchet tree left out, the Welcome carries no tree, which Bob's join refuses with
    // no_ratchet_tree.
    data_of(**copy).settings.ratchet_tree_extension = ratchet_tree;
    Store scratch = alice.store.clone();
    return committed(commit_add_members(**copy, alice.signer(), {kp}));
  }
};

// How bob_store lays out Bob's records: none, the single inactive record, the six-record inactive
// form, six member records, or six with a damaged tree record.
enum class Saved { nothing, removed, removed_in_six_records, member, member_with_a_broken_record };

// Bob's store with both KeyPackages and his group saved as `saved` says.
Store bob_store(const Readded& f, Saved saved) {
  // Bob's current store holds the single inactive record and both of his KeyPackages.
  Store store = f.bob.store.clone();
  if (saved == Saved::removed) return store;
  // The other cases drop every group record but keep the KeyPackages.
  for (const Bytes& key : record_keys(store)) store.erase(key);
  if (saved == Saved::nothing) return store;
  // The records are rebuilt from the epoch-1 member snapshot.
  for (const Bytes& key : record_keys(f.bob_as_member)) {
    const BytesView value = f.bob_as_member.get(key)->view();
    Bytes record(value.begin(), value.end());
    // Earlier versions kept a removed device's group in all six records,
    // marked inactive in the meta record's status byte.
    if (key[1] == 1 && saved == Saved::removed_in_six_records) record[1] = 2;
    // Kind 2, one byte short, so loading it fails with malformed_tree.
    if (key[1] == 2 && saved == Saved::member_with_a_broken_record) record.pop_back();
    store.put(key, record);
  }
  return store;
}

struct RejoinRow {
  const char* name;
  Saved saved;
  // A pointer to a member of Readded, so each row names which of the fixture's commits supplies
  // the Welcome.
  std::optional<CommitOutput> Readded::*welcome;
  Verdict verdict;
};

TEST(Rejoin, AGroupSavedByEarlierVersionsAfterARemovalLoadsInactive) {
  Readded f;
  const Store store = bob_store(f, Saved::removed_in_six_records);
  auto loaded = load_group(store, testing::group_id());
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_FALSE(is_active(**loaded));
  // Epoch 1, because the six records are the member snapshot, only marked inactive.
  EXPECT_EQ(current_epoch(**loaded), 1u);
  const auto members = list_members(**loaded);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].credential, f.alice.credential);
  EXPECT_EQ(members[1].credential, f.bob.credential);
  // Loaded inactive, it refuses to send.
  EXPECT_FALSE(encrypt_application_message(**loaded, f.bob.store, f.bob.signer(), to_bytes("x")).ok());
  // Loaded for messages, it is the same inactive group.
  auto light = load_group_for_messages(store, testing::group_id());
  ASSERT_TRUE(light.ok() && light->has_value());
  EXPECT_FALSE(is_active(**light));
  const auto views = list_member_views(**light);
  ASSERT_EQ(views.size(), 2u);
  // The second member's identity is the one in Bob's basic credential.
  EXPECT_TRUE(equal(views[1].identity, *basic_identity(f.bob.credential)));
}

TEST(Rejoin, AWelcomeReplacesOnlyAGroupThisDeviceWasRemovedFrom) {
  Readded f;
  const auto join = [&f](Store& store, const CommitOutput& output) {
    // Joins from the Welcome alone, with Bob's settings and the KeyPackages in the given store.
    return join_from_welcome(store, f.bob.settings, std::get<Welcome>(output.welcome->content));
  };
  Store never_saved = bob_store(f, Saved::nothing);
  // With nothing saved, the epoch-3 Welcome joins. The resulting store is the reference for a
  // clean first join.
  ASSERT_TRUE(join(never_saved, *f.again).ok());

  const std::vector<RejoinRow> rows = {
      {"removed", Saved::removed, &Readded::again, Verdict::accepted()},
      {"removed, saved as earlier versions did", Saved::removed_in_six_records, &Readded::again, Verdict::accepted()},
      {"removed; the Welcome of the first join again", Saved::removed, &Readded::first, GroupReason::welcome_not_later},
      {"removed, saved as earlier versions did; the first Welcome again", Saved::removed_in_six_records,
       &Readded::first, GroupReason::welcome_not_later},
      {"removed; a Welcome without the ratchet tree", Saved::removed, &Readded::treeless, GroupReason::no_ratchet_tree},
      {"removed; a Welcome for another device", Saved::removed, &Readded::for_dave, GroupReason::no_key_package_held},
      {"a member", Saved::member, &Readded::again, GroupReason::not_removed},
      {"a member whose record cannot be read", Saved::member_with_a_broken_record, &Readded::again,
       RecordReason::malformed_tree},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from its own store, built as the row's saved state says.
    Store store = bob_store(f, row.saved);
    const Store before = store.clone();
    // f.*row.welcome picks the CommitOutput that the row's member pointer names.
    auto joined = join(store, *(f.*row.welcome));
    ASSERT_TRUE(meets(joined, row.verdict));
    if (!joined.ok()) {
      EXPECT_TRUE(same_records(store, before)) << "the saved group and the KeyPackages are untouched";
      continue;
    }
    // Nothing of the old group is left: the store is the one a first join gives.
    EXPECT_TRUE(same_records(store, never_saved));
    EXPECT_TRUE(is_active(*joined));
    // The rejoined group agrees with Alice's at epoch 3.
    EXPECT_TRUE(equal(epoch_authenticator(*joined), epoch_authenticator(*f.alice.group)));
  }
}

}  // namespace
}  // namespace mls::group
