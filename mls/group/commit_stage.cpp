/*
 * Stages a received member commit: `resolve` turns each proposal or reference into a
 * CommittedProposal, and `stage_commit` applies them to a clone of the group, processes the
 * UpdatePath, advances the key schedule and checks the confirmation tag. The current GroupData is
 * only read, so any failure leaves it as it was. A commit removing this device yields a retired,
 * inactive state instead of a new epoch.
 */
#include "commit_stage.h"

#include <algorithm>

#include "mls/crypto/suite.h"
#include "epoch.h"
#include "proposals.h"
#include "mls/group/reasons.h"
#include "mls/messages/transcript_inputs.h"
#include "mls/schedule/transcript_hash.h"
#include "mls/treekem/treekem.h"

namespace mls::group {

Bytes proposal_ref(const AuthenticatedContent& proposal) {
  // The reference is the labelled hash of the whole encoded AuthenticatedContent, so any change to
  // signature or framing gives another reference.
  return crypto::ref_hash("MLS 1.0 Proposal Reference", encode(proposal));
}

namespace {

// By-value proposals are attributed to the committer, referenced ones to the leaf that sent them;
// the first unknown reference fails the whole commit.
Result<std::vector<CommittedProposal>> resolve(const GroupData& g, const Commit& commit, tree::LeafIndex committer) {
  std::vector<CommittedProposal> out;
  out.reserve(commit.proposals.size());
  for (const auto& item : commit.proposals) {
    if (const auto* by_value = std::get_if<Proposal>(&item.content)) {
      out.push_back(CommittedProposal{*by_value, committer});
      continue;
    }
    // Proposals must have been received in this epoch; none are kept unless
    // the settings ask for it.
    const auto found = g.proposals.find(std::get<ProposalRef>(item.content));
    if (found == g.proposals.end()) return fail(GroupReason::proposal_not_held);
    out.push_back(CommittedProposal{found->second.proposal, found->second.sender_leaf});
  }
  return out;
}

}  // namespace

Result<std::unique_ptr<GroupData>> stage_commit(const GroupData& g, const AuthenticatedContent& authenticated,
                                                std::uint64_t now_seconds) {
  // Precondition: the content holds a Commit, as std::get throws otherwise.
  const auto& commit = std::get<Commit>(authenticated.content.content);
  if (authenticated.content.sender.sender_type != SenderType::member) return fail(GroupReason::external_commit);
  const tree::LeafIndex committer = authenticated.content.sender.leaf_index;

  auto proposals = resolve(g, commit, committer);
  if (!proposals.ok()) return proposals.error();
  // The added KeyPackages' signatures, all at once on the worker pool.
  MLS_TRY(verify_added_key_packages(*proposals, now_seconds));
  auto next = g.clone_saved();
  auto applied = apply_proposals(*next, committer, *proposals, now_seconds);
  if (!applied.ok()) return applied.error();
  // Whether a path is needed follows from the applied proposals, so it can only be checked after
  // applying them.
  if (applied->path_required && !commit.path) return fail(GroupReason::path_missing);

  GroupContext provisional = next->context;
  // The path is processed under the next epoch's number, e.g. epoch 4 to 5, as the committer used
  // in commit_at.
  provisional.epoch = g.context.epoch + 1;

  // Our leaf may hold a newcomer already, so look at the removals.
  const auto& removed = applied->removed;
  if (std::find(removed.begin(), removed.end(), g.own_leaf) != removed.end()) {
    // This device was removed: it can follow the membership but holds no key
    // of the new epoch, so the group goes inactive.
    if (commit.path) {
      // The path is merged into the public tree without decrypting anything, since this device
      // holds no key in it.
      auto merged = treekem::merge_update_path(std::move(next->tree), committer, *commit.path, provisional);
      if (!merged.ok()) return merged.error();
      next->tree = std::move(*merged);
    }
    next->context = std::move(provisional);
    MLS_TRY(retire(*next));
    return next;
  }

  // Path keys are pruned against the tree with the proposals applied, before the new path's keys
  // are added.
  next->path_keys.prune(next->tree, g.own_leaf);
  // Without a path the commit secret is the all-zero secret and the tree hash must be recomputed
  // here, as no path processing does it.
  Secret commit_secret = schedule::zero_secret();
  if (commit.path) {
    const treekem::ReceivePathInput input{committer, g.own_leaf, next->path_keys, provisional, applied->added};
    auto received = treekem::process_update_path(std::move(next->tree), *commit.path, input);
    if (!received.ok()) return received.error();
    next->tree = std::move(received->tree);
    provisional = std::move(received->group_context);
    commit_secret = std::move(received->commit_secret);
    next->path_keys = std::move(received->keys);
  } else {
    provisional.tree_hash = next->tree.tree_hash();
  }

  next->context = std::move(provisional);
  // The confirmed transcript hash uses the current epoch's interim hash, taken from `g`, not the
  // clone.
  next->context.confirmed_transcript_hash =
      schedule::confirmed_transcript_hash(g.interim_transcript_hash, confirmed_transcript_hash_input(authenticated));
  auto psk_secret = psk_secret_for(g.settings, &g, applied->psks);
  if (!psk_secret.ok()) return psk_secret.error();
  auto secrets =
      schedule::derive_epoch(g.keys.init_secret.view(), commit_secret.view(), psk_secret->view(), next->context);
  // Only a matching tag lets the staged state through; on a mismatch the clone is discarded and
  // nothing changes.
  if (!schedule::verify_confirmation_tag(secrets.confirmation_key.view(), next->context.confirmed_transcript_hash,
                                         authenticated.auth.confirmation_tag)) {
    return fail(GroupReason::confirmation_tag);
  }
  MLS_TRY(install_epoch(*next, secrets));
  set_interim_hash(*next, authenticated.auth.confirmation_tag);
  return next;
}

}  // namespace mls::group
