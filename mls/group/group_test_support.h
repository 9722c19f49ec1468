#pragma once

// Test support: devices with their own Store and keys, a group of three
// built through the public API, and commits built outside the library so
// that they may break its rules.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mls/crypto/suite.h"
#include "mls/framing/content_auth.h"
#include "mls/framing/private_protection.h"
#include "mls/group/clock.h"
#include "mls/group/group.h"
#include "group_data.h"
#include "mls/keypackage/build.h"
#include "mls/messages/transcript_inputs.h"
#include "mls/schedule/key_schedule.h"
#include "mls/schedule/transcript_hash.h"
#include "mls/testing/fixture_reason.h"
#include "mls/treekem/tree_proposals.h"
#include "mls/treekem/treekem.h"

namespace mls::group::testing {

using mls::testing::FixtureReason;

inline const Bytes& group_id() {
  static const Bytes id = to_bytes("group rules");
  return id;
}

struct Device {
  explicit Device(const std::string& name, Settings device_settings = default_settings(wall_clock_seconds()))
      : keys(*crypto::generate_signature_key_pair()),
        credential(Credential::basic(to_bytes(name))),
        settings(std::move(device_settings)) {}

  crypto::SignatureKeyPair keys;
  Credential credential;
  Settings settings;
  Store store;
  std::optional<Group> group;

  Signer signer() const { return Signer{keys.private_key.clone(), keys.public_key}; }
  GroupData& data() { return data_of(*group); }

  KeyPackage key_package(bool last_resort = false, std::uint64_t now = wall_clock_seconds()) {
    auto kp = keypackage::build_key_package(store, keys.private_key.view(), keys.public_key, credential, last_resort,
                                            now);
    EXPECT_TRUE(kp.ok());
    return std::move(*kp);
  }

  void create() {
    auto created = create_group_with_id(store, signer(), settings, group_id(), credential);
    ASSERT_TRUE(created.ok()) << created.error();
    group = std::move(*created);
  }

  Status join(const CommitOutput& output) {
    if (!output.welcome) return fail(FixtureReason::no_welcome);
    auto joined = join_from_welcome(store, settings, std::get<Welcome>(output.welcome->content));
    if (!joined.ok()) return joined.error();
    group = std::move(*joined);
    return {};
  }

  // Receives and applies a commit.
  Status follow(const MLSMessage& commit) {
    auto received = receive_message(*group, store, commit);
    if (!received.ok()) return received.error();
    const auto* staged = std::get_if<ValidatedCommit>(&received->content);
    if (staged == nullptr) return fail(FixtureReason::not_a_commit);
    return apply_received_commit(*group, store, *staged);
  }

  tree::LeafIndex leaf() const { return data_of(*group).own_leaf; }
};

// Alice creates the group and adds Bob and Carol in one commit.
struct ThreeMembers {
  explicit ThreeMembers(Settings settings = default_settings(wall_clock_seconds()))
      : alice("alice", settings), bob("bob", settings), carol("carol", settings) {
    alice.create();
    bob_key_package = bob.key_package();
    auto output = commit_add_members(*alice.group, alice.signer(), {bob_key_package, carol.key_package()});
    EXPECT_TRUE(output.ok()) << output.error();
    EXPECT_TRUE(apply_own_commit(*alice.group, alice.store).ok());
    EXPECT_TRUE(bob.join(*output).ok());
    EXPECT_TRUE(carol.join(*output).ok());
  }

  Device alice;
  Device bob;
  Device carol;
  KeyPackage bob_key_package;  // the one Bob joined with
};

// A commit of `proposals` (by value) from `sender`, made here rather than by
// the library, so that it may break the library's rules. Otherwise it is
// what any member accepts: signed, with the right confirmation tag, sent as
// a PrivateMessage of the sender's epoch. The rows use Removes and Adds only,
// applied in the order the RFC prescribes.
inline MLSMessage forge_commit(Device& sender, const std::vector<Proposal>& proposals, bool with_path) {
  GroupData& g = sender.data();
  treekem::PublicTree tree = g.tree;
  GroupContext next = g.context;
  next.epoch += 1;
  for (const auto& p : proposals) {
    if (const auto* remove = std::get_if<RemoveProposal>(&p.content)) (void)treekem::apply_remove(tree, *remove);
  }
  std::vector<tree::LeafIndex> added;
  for (const auto& p : proposals) {
    if (const auto* add = std::get_if<AddProposal>(&p.content)) {
      auto leaf = treekem::apply_add(tree, *add);
      if (leaf.ok()) added.push_back(*leaf);
    }
  }

  Commit commit;
  for (const auto& p : proposals) commit.proposals.push_back(ProposalOrRef{p});
  Secret commit_secret = schedule::zero_secret();
  if (with_path) {
    const tree::LeafIndex own_leaf = g.own_leaf;
    treekem::CommitPathInput input{own_leaf, *g.tree.leaf(own_leaf), sender.keys.private_key, next, added};
    auto path = treekem::create_update_path(tree, input);
    EXPECT_TRUE(path.ok()) << path.error();
    commit.path = path->path;
    next = path->group_context;
    commit_secret = std::move(path->commit_secret);
  } else {
    next.tree_hash = tree.tree_hash();
  }

  FramedContent content{g.context.group_id, g.context.epoch, Sender::member(g.own_leaf), {}, std::move(commit)};
  auto signed_content =
      framing::sign_content(WireFormat::mls_private_message, std::move(content), g.context, sender.keys.private_key.view());
  EXPECT_TRUE(signed_content.ok());
  next.confirmed_transcript_hash = schedule::confirmed_transcript_hash(
      g.interim_transcript_hash, confirmed_transcript_hash_input(*signed_content));
  const auto secrets = schedule::derive_epoch(g.keys.init_secret.view(), commit_secret.view(),
                                              schedule::zero_secret().view(), next);
  signed_content->auth.confirmation_tag =
      schedule::confirmation_tag(secrets.confirmation_key.view(), next.confirmed_transcript_hash);
  auto message = framing::protect_private(*signed_content, g.secret_tree, g.keys.sender_data_secret.view());
  EXPECT_TRUE(message.ok());
  return MLSMessage{kProtocolVersionMls10, std::move(*message)};
}

}  // namespace mls::group::testing
