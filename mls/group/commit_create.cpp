// This device's own commits: always by value, always with a path, sent as a
// PrivateMessage. The next epoch is computed in full and kept pending until
// apply_own_commit.

#include "mls/crypto/suite.h"
#include "mls/framing/content_auth.h"
#include "mls/framing/private_protection.h"
#include "at_time.h"
#include "mls/group/clock.h"
#include "epoch.h"
#include "mls/group/group.h"
#include "proposals.h"
#include "mls/group/reasons.h"
#include "records.h"
#include "welcome_build.h"
#include "mls/messages/transcript_inputs.h"
#include "mls/schedule/transcript_hash.h"
#include "mls/treekem/treekem.h"

namespace mls::group {

namespace {

Result<CommitOutput> commit_at(Group& group, const Signer& signer,
                               std::vector<CommittedProposal> committed, std::uint64_t now_seconds) {
  // Every check that can fail without side effects comes first; `g` itself stays unchanged apart
  // from what protect_private uses and the pending commit set at the end.
  GroupData& g = data_of(group);
  if (g.status != GroupStatus::operational) return fail(GroupReason::inactive);
  if (g.pending_commit) return fail(GroupReason::commit_pending);
  if (committed.empty()) return fail(GroupReason::nothing_to_commit);
  // The added KeyPackages are verified before the group is cloned, so a rejected one costs no
  // copy.
  MLS_TRY(verify_added_key_packages(committed, now_seconds));

  auto next = g.clone_saved();
  const tree::LeafIndex own_leaf = g.own_leaf;
  // Proposals are applied to the clone as if sent by this device's own leaf; `applied` reports the
  // added members and PSKs that the path, welcome and key schedule use below.
  auto applied = apply_proposals(*next, own_leaf, committed, now_seconds);
  if (!applied.ok()) return applied.error();

  // The own leaf is read from the current tree, not the clone, as the path is created from this
  // device's leaf as it stands before the commit.
  const LeafNode* own = g.tree.leaf(own_leaf);
  if (own == nullptr) return fail(GroupReason::own_leaf_missing);
  treekem::CommitPathInput input{own_leaf, *own, signer.private_key, next->context, applied->added};
  // The path is encrypted under the provisional context of the next epoch, e.g. epoch 7 commits
  // with epoch 8 in it, matching what receivers build in stage_commit.
  input.group_context.epoch = g.context.epoch + 1;
  // next->tree is replaced by the merged tree below: moved, not copied.
  auto path = treekem::create_update_path(std::move(next->tree), input);
  if (!path.ok()) return path.error();

  Commit body;
  // All proposals go by value, so receivers need no held proposals to resolve this commit.
  for (auto& p : committed) body.proposals.push_back(ProposalOrRef{std::move(p.proposal)});
  // The welcome takes the path secrets, not the UpdatePath: moved, not copied.
  body.path = std::move(path->path);
  FramedContent content;
  content.group_id = g.context.group_id;
  content.epoch = g.context.epoch;
  content.sender = Sender::member(g.own_leaf);
  content.content = std::move(body);
  auto authenticated =
      framing::sign_content(WireFormat::mls_private_message, std::move(content), g.context, signer.private_key.view());
  if (!authenticated.ok()) return authenticated.error();

  next->tree = std::move(path->tree);
  next->context = path->group_context;
  // The confirmed transcript hash chains the current interim hash with the signed commit, so the
  // commit must be signed before this step.
  next->context.confirmed_transcript_hash = schedule::confirmed_transcript_hash(
      g.interim_transcript_hash, confirmed_transcript_hash_input(*authenticated));
  auto psk_secret = psk_secret_for(g.settings, &g, applied->psks);
  if (!psk_secret.ok()) return psk_secret.error();
  // The next epoch's secrets come from this epoch's init secret, the path's commit secret and the
  // PSK secret, over the new context.
  auto secrets = schedule::derive_epoch(g.keys.init_secret.view(), path->commit_secret.view(), psk_secret->view(),
                                        next->context);
  // The tag is computed before install_epoch, which moves the secrets out of `secrets`.
  authenticated->auth.confirmation_tag =
      schedule::confirmation_tag(secrets.confirmation_key.view(), next->context.confirmed_transcript_hash);

  std::optional<MLSMessage> welcome;
  // A Welcome is built only when members are added, and before install_epoch, since it needs
  // `secrets` intact.
  if (!applied->added.empty()) {
    auto built = build_welcome(*next, *path, *applied, secrets, authenticated->auth.confirmation_tag, signer);
    if (!built.ok()) return built.error();
    welcome = MLSMessage{kProtocolVersionMls10, std::move(*built)};
  }

  // Sent in the epoch it ends, with that epoch's handshake ratchet.
  auto message =
      framing::protect_private(*authenticated, g.secret_tree, g.keys.sender_data_secret.view(), g.settings.padding);
  if (!message.ok()) return message.error();

  // The private keys of the new path go to the pending state only after every fallible step but
  // install_epoch.
  next->path_keys = std::move(path->keys);
  // Copied so the interim hash uses exactly the tag carried in the sent commit.
  const Bytes tag = authenticated->auth.confirmation_tag;
  MLS_TRY(install_epoch(*next, secrets));
  set_interim_hash(*next, tag);
  g.pending_commit = std::move(next);
  return CommitOutput{MLSMessage{kProtocolVersionMls10, std::move(*message)}, std::move(welcome)};
}

}  // namespace

Result<CommitOutput> commit_proposals_at(Group& group, const Signer& signer,
                                         std::vector<Proposal> proposals, std::uint64_t now_seconds) {
  std::vector<CommittedProposal> committed;
  committed.reserve(proposals.size());
  // Each by-value proposal is attributed to this device's own leaf as proposer.
  for (auto& p : proposals) committed.push_back(CommittedProposal{std::move(p), data_of(group).own_leaf});
  return commit_at(group, signer, std::move(committed), now_seconds);
}

Result<CommitOutput> commit_add_members(Group& group, const Signer& signer,
                                        const std::vector<KeyPackage>& key_packages) {
  std::vector<Proposal> proposals;
  proposals.reserve(key_packages.size());
  for (const auto& kp : key_packages) proposals.push_back(Proposal{AddProposal{kp}});
  return commit_proposals_at(group, signer, std::move(proposals), wall_clock_seconds());
}

Result<CommitOutput> commit_add_members(Group& group, const Signer& signer,
                                        const std::vector<keypackage::VerifiedKeyPackage>& key_packages) {
  std::vector<CommittedProposal> committed;
  committed.reserve(key_packages.size());
  for (const auto& kp : key_packages) {
    // Unlike the KeyPackage overload, each entry here carries true as its third field.
    committed.push_back(CommittedProposal{Proposal{AddProposal{kp.get()}}, data_of(group).own_leaf, true});
  }
  return commit_at(group, signer, std::move(committed), wall_clock_seconds());
}

Result<CommitOutput> commit_remove_members(Group& group, const Signer& signer,
                                           const std::vector<tree::LeafIndex>& leaf_indices) {
  std::vector<Proposal> proposals;
  proposals.reserve(leaf_indices.size());
  for (auto leaf : leaf_indices) proposals.push_back(Proposal{RemoveProposal{leaf}});
  return commit_proposals_at(group, signer, std::move(proposals), wall_clock_seconds());
}

Status apply_own_commit(Group& group, Store& store) {
  GroupData& g = data_of(group);
  if (!g.pending_commit) return fail(GroupReason::no_pending_commit);
  // Taken out of `g` first: assigning `group` destroys the GroupData that owns pending_commit, so
  // reading it afterwards would be a dangling access.
  std::unique_ptr<GroupData> next = std::move(g.pending_commit);
  group = Group(std::move(next));
  write_group(store, data_of(group));
  return {};
}

}  // namespace mls::group
