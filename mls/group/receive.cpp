// Receiving a handshake or application message of the current epoch.

#include "mls/framing/private_protection.h"
#include "mls/framing/public_protection.h"
#include "mls/group/at_time.h"
#include "mls/group/clock.h"
#include "mls/group/commit_stage.h"
#include "mls/group/group.h"
#include "mls/group/group_data.h"
#include "mls/group/reasons.h"
#include "mls/group/records.h"
#include "mls/messages/proposal.h"

namespace mls::group {

namespace {

Result<Bytes> member_signature_key(const GroupData& g, std::uint32_t leaf) {
  const LeafNode* node = leaf < g.tree.leaf_count() ? g.tree.leaf(leaf) : nullptr;
  if (node == nullptr) return fail(GroupReason::sender_not_member);
  return node->signature_key;
}

Result<AuthenticatedContent> open(GroupData& g, const MLSMessage& message) {
  if (const auto* priv = std::get_if<PrivateMessage>(&message.content)) {
    if (!equal(priv->group_id, g.context.group_id) || priv->epoch != g.context.epoch) {
      return fail(GroupReason::other_group_or_epoch);
    }
    return framing::unprotect_private(*priv, g.context, g.secret_tree, g.keys.sender_data_secret.view(),
                                      [&g](std::uint32_t leaf) { return member_signature_key(g, leaf); });
  }
  if (const auto* pub = std::get_if<PublicMessage>(&message.content)) {
    if (!g.settings.accept_public_handshake) return fail(GroupReason::public_handshake);
    if (!equal(pub->content.group_id, g.context.group_id) || pub->content.epoch != g.context.epoch) {
      return fail(GroupReason::other_group_or_epoch);
    }
    if (pub->content.sender.sender_type != SenderType::member) return fail(GroupReason::non_member_sender);
    return framing::unprotect_public(*pub, g.context, g.keys.membership_key.view(),
                                     [&g](const FramedContent& content) {
                                       return member_signature_key(g, content.sender.leaf_index);
                                     });
  }
  return fail(GroupReason::not_protocol_message);
}

}  // namespace

bool may_receive(const Group& group, const ProtocolHeader& header) {
  const GroupData& g = group.data();
  const bool accepted_format = header.wire_format == WireFormat::mls_private_message ||
                               (header.wire_format == WireFormat::mls_public_message && g.settings.accept_public_handshake);
  return g.status == GroupStatus::operational && accepted_format && equal(header.group_id, g.context.group_id) &&
         header.epoch == g.context.epoch;
}

Result<ReceivedMessage> receive_message_at(Group& group, Store& store, const MLSMessage& message,
                                           std::uint64_t now_seconds) {
  GroupData& g = group.data();
  if (g.status != GroupStatus::operational) return fail(GroupReason::inactive);
  auto opened = open(g, message);
  if (!opened.ok()) return opened.error();
  const std::uint32_t sender = opened->content.sender.leaf_index;
  if (sender == g.own_leaf) return fail(GroupReason::own_message);
  const LeafNode* sender_leaf = g.tree.leaf(sender);
  if (sender_leaf == nullptr) return fail(GroupReason::sender_not_member);

  ReceivedMessage received;
  received.authenticated_data = opened->content.authenticated_data;
  received.sender_credential = sender_leaf->credential;
  switch (opened->content.content_type()) {
    case ContentType::application:
      received.content = ApplicationMessage{std::get<ApplicationData>(opened->content.content).data};
      break;
    case ContentType::proposal: {
      const Proposal& proposal = std::get<Proposal>(opened->content.content);
      if (g.settings.keep_proposals) {
        g.proposals.insert_or_assign(proposal_ref(*opened), KeptProposal{proposal, sender});
      }
      received.content = ReceivedProposal{proposal};
      break;
    }
    case ContentType::commit: {
      auto staged = stage_commit(g, *opened, now_seconds);
      if (!staged.ok()) return staged.error();
      received.content = ValidatedCommit{std::make_shared<StagedCommit>(std::move(*staged))};
      break;
    }
  }
  write_secret_tree(store, g);
  return received;
}

Result<ReceivedMessage> receive_message(Group& group, Store& store, const MLSMessage& message) {
  return receive_message_at(group, store, message, wall_clock_seconds());
}

Status apply_received_commit(Group& group, Store& store, const ValidatedCommit& commit) {
  if (!commit.staged) return fail(GroupReason::no_staged_commit);
  auto next = commit.staged->take();
  if (!next) return fail(GroupReason::commit_applied);
  group = Group(std::move(next));
  write_group(store, group.data());
  return {};
}

}  // namespace mls::group
