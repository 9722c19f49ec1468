/*
 * Gives each FramingReason a fixed English description. The switch has one case for each of the 21
 * enumerators declared in reasons.h and returns a string literal, so the caller never frees the
 * result and it stays valid for the life of the program. A value outside the enumeration, such as
 * one produced by casting an integer, matches no case and gets the fallback text.
 */
#include "reasons.h"

namespace mls {

// Adding an enumerator needs a case here, or its description falls through to the fallback text.
const char* describe(FramingReason reason) {
  switch (reason) {
    case FramingReason::not_framed:
      return "wire format does not carry framed content";
    case FramingReason::public_application:
      return "application data must be a PrivateMessage";
    case FramingReason::external_not_proposal:
      return "external senders may only propose";
    case FramingReason::new_member_not_add:
      return "new_member_proposal senders may only propose an Add";
    case FramingReason::new_member_not_commit:
      return "new_member_commit senders may only commit";
    case FramingReason::unknown_sender_type:
      return "unknown sender type";
    case FramingReason::private_from_non_member:
      return "a PrivateMessage must come from a member";
    case FramingReason::missing_confirmation_tag:
      return "commit without a valid confirmation tag";
    case FramingReason::stray_confirmation_tag:
      return "confirmation tag on content that is not a commit";
    case FramingReason::wrong_wire_format:
      return "content signed for another wire format";
    case FramingReason::sender_data_secret_size:
      return "sender data secret of the wrong size";
    case FramingReason::sender_data_undecryptable:
      return "sender data does not decrypt";
    case FramingReason::membership_key_size:
      return "membership key of the wrong size";
    case FramingReason::membership_tag:
      return "membership tag does not verify";
    case FramingReason::tag_from_non_member:
      return "membership tag from a non-member sender";
    case FramingReason::no_key_lookup:
      return "no signature key lookup";
    case FramingReason::signature:
      return "content signature does not verify";
    case FramingReason::content_too_large:
      return "content too large for a PrivateMessage";
    case FramingReason::padding_too_large:
      return "padding too large";
    case FramingReason::sender_outside:
      return "sender outside the secret tree";
    case FramingReason::content_undecryptable:
      return "content does not decrypt";
  }
  // Reached only by a value that matches no enumerator.
  return "unknown reason";
}

}  // namespace mls
