/*
 * Enforces which wire formats, sender types and content types may go together, and whether auth
 * data carries a confirmation tag. check_framing accepts member senders at once; every other known
 * sender must pass its own content check and then must use a public message. check_auth_shape
 * depends only on the content type.
 */
#include "framing_rules.h"

#include <variant>

#include "mls/crypto/suite.h"
#include "reasons.h"

namespace mls::framing {

Status check_framing(WireFormat wire_format, const FramedContent& content) {
  if (wire_format != WireFormat::mls_public_message && wire_format != WireFormat::mls_private_message) {
    return fail(FramingReason::not_framed);
  }
  const ContentType type = content.content_type();
  if (type == ContentType::application && wire_format != WireFormat::mls_private_message) {
    return fail(FramingReason::public_application);
  }
  // Members may use either wire format; a non-member that passes its case falls through to the
  // public-only rule below.
  switch (content.sender.sender_type) {
    case SenderType::member:
      return {};
    case SenderType::external:
      if (type != ContentType::proposal) return fail(FramingReason::external_not_proposal);
      break;
    case SenderType::new_member_proposal: {
      // Looks into the variant, because only a Proposal of type add is allowed.
      const auto* proposal = std::get_if<Proposal>(&content.content);
      if (proposal == nullptr || proposal->type() != ProposalType::add) {
        return fail(FramingReason::new_member_not_add);
      }
      break;
    }
    case SenderType::new_member_commit:
      if (type != ContentType::commit) return fail(FramingReason::new_member_not_commit);
      break;
    // Sender types other than the four known ones are refused.
    default:
      return fail(FramingReason::unknown_sender_type);
  }
  if (wire_format != WireFormat::mls_public_message) return fail(FramingReason::private_from_non_member);
  return {};
}

Status check_auth_shape(ContentType type, const FramedContentAuthData& auth) {
  // A commit's tag must be exactly kHashSize bytes: an empty tag on a commit gives
  // missing_confirmation_tag, and any non-empty tag on a proposal gives stray_confirmation_tag.
  if (type == ContentType::commit) {
    if (auth.confirmation_tag.size() != crypto::kHashSize) return fail(FramingReason::missing_confirmation_tag);
  } else if (!auth.confirmation_tag.empty()) {
    return fail(FramingReason::stray_confirmation_tag);
  }
  return {};
}

}  // namespace mls::framing
