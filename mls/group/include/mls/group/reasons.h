/*
 * Lists the reasons a group refuses an operation or a message. family_of tags each reason with the
 * group error family, and describe gives its text.
 */
#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why the group refused an operation or a message.
enum class GroupReason : std::uint16_t {
  // No value is given explicitly, so the values count up from zero in this order; inserting or
  // reordering entries changes the number that stands for each later reason.
  repeated_context_extension,
  member_lacks_context_extension,
  member_lacks_required_extension,
  member_lacks_required_proposal,
  member_lacks_required_credential,
  committer_update,
  two_changes_to_leaf,
  committer_removed,
  remove_of_blank,
  repeated_psk,
  psk_nonce_size,
  resumption_usage,
  two_context_extensions,
  proposal_not_accepted,
  key_package_suite,
  psk_not_held,
  exists,
  inactive,
  pending,
  proposal_not_held,
  external_commit,
  path_missing,
  confirmation_tag,
  credential_not_basic,
  sender_not_member,
  other_group_or_epoch,
  public_handshake,
  non_member_sender,
  not_protocol_message,
  own_message,
  no_staged_commit,
  commit_applied,
  no_key_package_held,
  tree_too_large,
  no_ratchet_tree,
  welcome_suite,
  group_info_suite,
  not_removed,
  welcome_not_later,
  group_info_signer,
  group_info_signature,
  tree_mismatch,
  own_leaf_not_in_tree,
  commit_pending,
  nothing_to_commit,
  own_leaf_missing,
  no_pending_commit,
};
// Takes no value, only the type, so every GroupReason belongs to the same family.
constexpr ErrorFamily family_of(GroupReason) { return ErrorFamily::group; }
const char* describe(GroupReason reason);

}  // namespace mls
