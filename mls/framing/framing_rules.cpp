#include "mls/framing/framing_rules.h"

#include <variant>

#include "mls/crypto/suite.h"

namespace mls::framing {

Status check_framing(WireFormat wire_format, const FramedContent& content) {
  if (wire_format != WireFormat::mls_public_message && wire_format != WireFormat::mls_private_message) {
    return fail("wire format does not carry framed content");
  }
  const ContentType type = content.content_type();
  if (type == ContentType::application && wire_format != WireFormat::mls_private_message) {
    return fail("application data must be a PrivateMessage");
  }
  switch (content.sender.sender_type) {
    case SenderType::member:
      return {};
    case SenderType::external:
      if (type != ContentType::proposal) return fail("external senders may only propose");
      break;
    case SenderType::new_member_proposal: {
      const auto* proposal = std::get_if<Proposal>(&content.content);
      if (proposal == nullptr || proposal->type() != ProposalType::add) {
        return fail("new_member_proposal senders may only propose an Add");
      }
      break;
    }
    case SenderType::new_member_commit:
      if (type != ContentType::commit) return fail("new_member_commit senders may only commit");
      break;
    default:
      return fail("unknown sender type");
  }
  if (wire_format != WireFormat::mls_public_message) return fail("a PrivateMessage must come from a member");
  return {};
}

Status check_auth_shape(ContentType type, const FramedContentAuthData& auth) {
  if (type == ContentType::commit) {
    if (auth.confirmation_tag.size() != crypto::kHashSize) return fail("commit without a valid confirmation tag");
  } else if (!auth.confirmation_tag.empty()) {
    return fail("confirmation tag on content that is not a commit");
  }
  return {};
}

}  // namespace mls::framing
