// Receiving a handshake or application message of the current epoch.

#include <functional>

#include "mls/common/reasons.h"
#include "mls/framing/private_protection.h"
#include "mls/framing/public_protection.h"
#include "at_time.h"
#include "mls/group/clock.h"
#include "commit_stage.h"
#include "mls/group/group.h"
#include "group_data.h"
#include "mls/group/reasons.h"
#include "records.h"
#include "mls/messages/proposal.h"

namespace mls::group {

namespace {

// A sender's leaf as the two kinds of loaded group hold it: its signature key
// to verify with, and its credential to report.
struct SenderLeaves {
  // Fails with sender_not_member for a leaf the group does not hold; open uses it to verify the
  // signature, and receive_in uses credential afterwards to fill sender_credential.
  std::function<Result<Bytes>(tree::LeafIndex)> signature_key;
  std::function<Result<Credential>(tree::LeafIndex)> credential;
};

// The index is checked against leaf_count before tree.leaf is read, and a blank leaf (null) also
// counts as a non-member. Every lambda holds a reference to g, so the result must not outlive g.
SenderLeaves leaves_of(const GroupData& g) {
  auto node = [&g](tree::LeafIndex leaf) -> Result<const LeafNode*> {
    const LeafNode* found = leaf.value < g.tree.leaf_count() ? g.tree.leaf(leaf) : nullptr;
    if (!found) return fail(GroupReason::sender_not_member);
    return found;
  };
  return SenderLeaves{[node](tree::LeafIndex leaf) -> Result<Bytes> {
                        auto found = node(leaf);
                        if (!found.ok()) return found.error();
                        return (*found)->signature_key;
                      },
                      [node](tree::LeafIndex leaf) -> Result<Credential> {
                        auto found = node(leaf);
                        if (!found.ok()) return found.error();
                        return (*found)->credential;
                      }};
}

// Works from the record-backed leaves: the key is copied into Bytes, and the credential is decoded
// from the leaf again on each call.
SenderLeaves leaves_of(const MessageGroupData& g) {
  return SenderLeaves{[&g](tree::LeafIndex leaf) -> Result<Bytes> {
                        const auto found = g.leaf(leaf);
                        if (!found) return fail(GroupReason::sender_not_member);
                        return Bytes(found->signature_key.begin(), found->signature_key.end());
                      },
                      [&g](tree::LeafIndex leaf) -> Result<Credential> {
                        const auto found = g.leaf(leaf);
                        if (!found) return fail(GroupReason::sender_not_member);
                        return treekem::decode_credential(*found);
                      }};
}

// Group id and epoch are compared before unprotect_private, so a message of another epoch fails
// without reaching the secret tree. Public messages pass only when the settings accept them and
// only from members, and they are checked with the membership key.
Result<AuthenticatedContent> open(GroupCore& g, const SenderLeaves& leaves, const MLSMessage& message) {
  if (const auto* priv = std::get_if<PrivateMessage>(&message.content)) {
    if (!equal(priv->group_id, g.context.group_id) || priv->epoch != g.context.epoch) {
      return fail(GroupReason::other_group_or_epoch);
    }
    return framing::unprotect_private(*priv, g.context, g.secret_tree, g.keys.sender_data_secret.view(),
                                      leaves.signature_key);
  }
  if (const auto* pub = std::get_if<PublicMessage>(&message.content)) {
    if (!g.settings.accept_public_handshake) return fail(GroupReason::public_handshake);
    if (!equal(pub->content.group_id, g.context.group_id) || pub->content.epoch != g.context.epoch) {
      return fail(GroupReason::other_group_or_epoch);
    }
    if (pub->content.sender.sender_type != SenderType::member) return fail(GroupReason::non_member_sender);
    return framing::unprotect_public(*pub, g.context, g.keys.membership_key.view(),
                                     [&leaves](const FramedContent& content) {
                                       return leaves.signature_key(content.sender.leaf_index);
                                     });
  }
  return fail(GroupReason::not_protocol_message);
}

// Judges from the header alone, without decrypting: the same wire format, group and epoch rules as
// open, plus operational status.
bool may_receive_in(const GroupCore& g, const ProtocolHeader& header) {
  const bool accepted_format = header.wire_format == WireFormat::mls_private_message ||
                               (header.wire_format == WireFormat::mls_public_message && g.settings.accept_public_handshake);
  return g.status == GroupStatus::operational && accepted_format && equal(header.group_id, g.context.group_id) &&
         header.epoch == g.context.epoch;
}

using StageCommit = std::function<Result<std::unique_ptr<GroupData>>(const AuthenticatedContent&)>;

// Order: status, then open, then reject our own leaf, then look up the credential. A commit is
// only staged here; the group changes only in apply_received_commit.
Result<ReceivedMessage> receive_in(GroupCore& g, const SenderLeaves& leaves, const StageCommit& stage, Store& store,
                                   const MLSMessage& message) {
  if (g.status != GroupStatus::operational) return fail(GroupReason::inactive);
  auto opened = open(g, leaves, message);
  if (!opened.ok()) return opened.error();
  const tree::LeafIndex sender = opened->content.sender.leaf_index;
  // A message whose sender is this device's leaf, such as one echoed back by a server, is refused
  // after it has been opened.
  if (sender == g.own_leaf) return fail(GroupReason::own_message);
  auto credential = leaves.credential(sender);
  if (!credential.ok()) return credential.error();

  ReceivedMessage received;
  received.authenticated_data = opened->content.authenticated_data;
  received.sender_credential = std::move(*credential);
  switch (opened->content.content_type()) {
    case ContentType::application:
      received.content = ApplicationMessage{std::get<ApplicationData>(opened->content.content).data};
      break;
    case ContentType::proposal: {
      const Proposal& proposal = std::get<Proposal>(opened->content.content);
      if (g.settings.keep_proposals) {
        // Keyed by the proposal's reference, so receiving the same proposal again replaces the
        // kept entry instead of adding a second one.
        g.proposals.insert_or_assign(proposal_ref(*opened), KeptProposal{proposal, sender});
      }
      received.content = ReceivedProposal{proposal};
      break;
    }
    case ContentType::commit: {
      auto staged = stage(*opened);
      if (!staged.ok()) return staged.error();
      // Shared so that copies of the ValidatedCommit point to one StagedCommit, whose take() hands
      // the next epoch out once.
      received.content = ValidatedCommit{std::make_shared<StagedCommit>(std::move(*staged))};
      break;
    }
  }
  // Reached only on success, so the secret tree state left by opening this message is saved; every
  // failure above returns without writing it.
  write_secret_tree(store, g);
  return received;
}

}  // namespace

bool may_receive(const Group& group, const ProtocolHeader& header) { return may_receive_in(data_of(group), header); }
bool may_receive(const MessageGroup& group, const ProtocolHeader& header) {
  return may_receive_in(data_of(group), header);
}

Result<ReceivedMessage> receive_message_at(Group& group, Store& store, const MLSMessage& message,
                                           std::uint64_t now_seconds) {
  GroupData& g = data_of(group);
  // Takes the time as a parameter, so stage_commit checks against the caller's clock rather than
  // the wall clock.
  const StageCommit stage = [&g, now_seconds](const AuthenticatedContent& commit) {
    return stage_commit(g, commit, now_seconds);
  };
  return receive_in(g, leaves_of(g), stage, store, message);
}

Result<ReceivedMessage> receive_message(MessageGroup& group, Store& store, const MLSMessage& message) {
  MessageGroupData& g = data_of(group);
  // A commit needs the tree and this device's path keys: the whole group is
  // read for it, with what this one holds beyond the records.
  const StageCommit stage = [&g, &store](const AuthenticatedContent& commit) -> Result<std::unique_ptr<GroupData>> {
    // The record-backed group holds neither the tree nor the path keys, so the full group is read;
    // if it is missing the commit fails with gone.
    auto full = read_group(store, g.context.group_id);
    if (!full.ok()) return full.error();
    if (!full->has_value()) return fail(RecordReason::gone);
    GroupData& whole = ***full;
    // The settings and kept proposals in memory override the stored ones, so proposals received
    // since the last save are still found by reference.
    whole.settings = g.settings;
    whole.proposals = g.proposals;
    return stage_commit(whole, commit, wall_clock_seconds());
  };
  return receive_in(g, leaves_of(g), stage, store, message);
}

Result<ReceivedMessage> receive_message(Group& group, Store& store, const MLSMessage& message) {
  return receive_message_at(group, store, message, wall_clock_seconds());
}

// take() yields the next epoch only once: a second call, even through a copy, fails with
// commit_applied. The group is replaced first and then written in full.
Status apply_received_commit(Group& group, Store& store, const ValidatedCommit& commit) {
  if (!commit.staged) return fail(GroupReason::no_staged_commit);
  auto next = commit.staged->take();
  if (!next) return fail(GroupReason::commit_applied);
  group = Group(std::move(next));
  write_group(store, data_of(group));
  return {};
}

}  // namespace mls::group
