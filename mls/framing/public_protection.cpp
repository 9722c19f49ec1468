/*
 * Wraps signed content in a PublicMessage and checks one on receipt. Both directions first apply
 * the framing rules and the auth-shape rules. A member sender then gets, or must carry, a
 * membership tag: a MAC under the membership key over the content, the auth data and the group
 * context. Any other sender must carry no tag. Opening checks the tag before it asks the lookup
 * for a signature key, and only then verifies the signature against the given context.
 */
#include "mls/framing/public_protection.h"

#include "mls/crypto/suite.h"
#include "mls/framing/content_auth.h"
#include "framing_rules.h"
#include "reasons.h"

namespace mls::framing {
namespace {

// Only member senders carry a membership tag.
bool is_member(const FramedContent& content) { return content.sender.sender_type == SenderType::member; }

}  // namespace

Result<PublicMessage> protect_public(const AuthenticatedContent& content, const GroupContext& context,
                                     BytesView membership_key) {
  // The wire format is fixed when the content is signed, so content signed for a PrivateMessage is
  // refused here.
  if (content.wire_format != WireFormat::mls_public_message) return fail(FramingReason::wrong_wire_format);
  MLS_TRY(check_framing(content.wire_format, content.content));
  MLS_TRY(check_auth_shape(content.content.content_type(), content.auth));
  // The tag starts empty and stays empty for non-member senders.
  PublicMessage out{content.content, content.auth, {}};
  if (is_member(content.content)) {
    if (membership_key.size() != crypto::kHashSize) return fail(FramingReason::membership_key_size);
    out.membership_tag = crypto::mac(membership_key, framed_content_tbm(content.content, content.auth, context));
  }
  return out;
}

Result<AuthenticatedContent> unprotect_public(const PublicMessage& message, const GroupContext& context,
                                              BytesView membership_key, const SenderKeyLookup& signature_key) {
  MLS_TRY(check_framing(WireFormat::mls_public_message, message.content));
  MLS_TRY(check_auth_shape(message.content.content_type(), message.auth));
  if (is_member(message.content)) {
    // A short or empty key would make the tag forgeable.
    if (membership_key.size() != crypto::kHashSize) return fail(FramingReason::membership_key_size);
    const Bytes expected = crypto::mac(membership_key, framed_content_tbm(message.content, message.auth, context));
    if (!crypto::mac_equal(expected, message.membership_tag)) return fail(FramingReason::membership_tag);
  } else if (!message.membership_tag.empty()) {
    return fail(FramingReason::tag_from_non_member);
  }

  // An empty lookup function cannot supply a signer key.
  if (!signature_key) return fail(FramingReason::no_key_lookup);
  auto key = signature_key(message.content);
  // Failures from the lookup are returned unchanged.
  MLS_TRY(key);
  AuthenticatedContent out{WireFormat::mls_public_message, message.content, message.auth};
  if (!verify_content(out, context, *key)) return fail(FramingReason::signature);
  return out;
}

}  // namespace mls::framing
