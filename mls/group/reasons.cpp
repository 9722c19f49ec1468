/*
 * Maps each GroupReason value to a fixed English phrase for error reports. Every case returns a
 * string literal, so the pointer stays valid for the whole program and the caller must not free
 * it. A value that matches no case, such as an integer cast into the enum, reaches the final
 * return instead.
 */
#include "mls/group/reasons.h"

namespace mls {

// Has no default label, so each enumerator needs its own case here or it falls through to the
// final return.
const char* describe(GroupReason reason) {
  switch (reason) {
    case GroupReason::repeated_context_extension:
      return "repeated group context extension";
    case GroupReason::member_lacks_context_extension:
      return "member lacks a group context extension";
    case GroupReason::member_lacks_required_extension:
      return "member lacks required extension";
    case GroupReason::member_lacks_required_proposal:
      return "member lacks required proposal type";
    case GroupReason::member_lacks_required_credential:
      return "member lacks required credential type";
    // This and the next entries, through two_context_extensions, describe lists of proposals that
    // a commit may not carry, as their texts state.
    case GroupReason::committer_update:
      return "committer's own update";
    case GroupReason::two_changes_to_leaf:
      return "two changes to one leaf";
    case GroupReason::committer_removed:
      return "commit removes its committer";
    case GroupReason::remove_of_blank:
      return "remove of a blank leaf";
    case GroupReason::repeated_psk:
      return "repeated PSK";
    case GroupReason::psk_nonce_size:
      return "PSK nonce of wrong size";
    case GroupReason::resumption_usage:
      return "resumption PSK of another usage";
    case GroupReason::two_context_extensions:
      return "two group context extension proposals";
    case GroupReason::proposal_not_accepted:
      return "proposal type not accepted in this commit";
    // Used when an added member's KeyPackage names another cipher suite or protocol version than
    // the group.
    case GroupReason::key_package_suite:
      return "KeyPackage of another suite or version";
    case GroupReason::psk_not_held:
      return "PSK not held";
    // These describe the group's state as a whole (exists, inactive, pending) rather than a single
    // message.
    case GroupReason::exists:
      return "group exists";
    case GroupReason::inactive:
      return "group inactive";
    case GroupReason::pending:
      return "proposals or a commit pending";
    case GroupReason::proposal_not_held:
      return "proposal reference not held";
    case GroupReason::external_commit:
      return "external commits are not accepted";
    case GroupReason::path_missing:
      return "commit lacks a required path";
    case GroupReason::confirmation_tag:
      return "confirmation tag does not verify";
    case GroupReason::credential_not_basic:
      return "credential is not basic";
    // The reasons from sender_not_member through commit_applied are the ones the receive path
    // returns: open fails with other_group_or_epoch, public_handshake, non_member_sender or
    // not_protocol_message; receive_in fails with own_message; apply_received_commit fails with
    // no_staged_commit or commit_applied.
    case GroupReason::sender_not_member:
      return "sender is not a member";
    case GroupReason::other_group_or_epoch:
      return "message of another group or epoch";
    case GroupReason::public_handshake:
      return "handshake messages must be private";
    case GroupReason::non_member_sender:
      return "only members are accepted";
    case GroupReason::not_protocol_message:
      return "not a protocol message";
    case GroupReason::own_message:
      return "a message from this device itself";
    case GroupReason::no_staged_commit:
      return "no staged commit";
    case GroupReason::commit_applied:
      return "commit applied already";
    // These cover joining from a Welcome, from finding a held KeyPackage through checking the
    // GroupInfo signature and tree.
    case GroupReason::no_key_package_held:
      return "no KeyPackage of this Welcome is held";
    case GroupReason::tree_too_large:
      return "ratchet tree larger than allowed";
    case GroupReason::no_ratchet_tree:
      return "Welcome carries no ratchet tree";
    case GroupReason::welcome_suite:
      return "Welcome of another cipher suite";
    case GroupReason::group_info_suite:
      return "group of another suite or version";
    case GroupReason::not_removed:
      return "group exists already";
    case GroupReason::welcome_not_later:
      return "Welcome not later than the removal";
    case GroupReason::group_info_signer:
      return "GroupInfo signer is not a member";
    case GroupReason::group_info_signature:
      return "GroupInfo signature does not verify";
    case GroupReason::tree_mismatch:
      return "tree does not match the GroupInfo";
    case GroupReason::own_leaf_not_in_tree:
      return "our leaf is not in the tree";
    case GroupReason::commit_pending:
      return "a commit is pending already";
    case GroupReason::nothing_to_commit:
      return "nothing to commit";
    case GroupReason::own_leaf_missing:
      return "own leaf missing";
    case GroupReason::no_pending_commit:
      return "no pending commit";
  }
  // Reached only by a value outside the listed cases.
  return "unknown reason";
}

}  // namespace mls
