/*
 * Signs and verifies framed content under the FramedContentTBS label. Signing first checks the
 * framing rules, then signs the to-be-signed encoding and returns the content with only its
 * signature filled in. Verifying rebuilds that encoding from the stored wire format, content and
 * context.
 */
#include "mls/framing/content_auth.h"

#include <utility>

#include "mls/crypto/suite.h"
#include "framing_rules.h"

namespace mls::framing {
namespace {

constexpr const char* kLabel = "FramedContentTBS";

}  // namespace

Result<AuthenticatedContent> sign_content(WireFormat wire_format, FramedContent content, const GroupContext& context,
                                          BytesView signature_private_key) {
  // The raw-key overload imports the key and delegates; an import failure returns before any
  // framing check.
  auto key = crypto::SigningKey::import(signature_private_key);
  MLS_TRY(key);
  return sign_content(wire_format, std::move(content), context, *key);
}

Result<AuthenticatedContent> sign_content(WireFormat wire_format, FramedContent content, const GroupContext& context,
                                          const crypto::SigningKey& key) {
  MLS_TRY(check_framing(wire_format, content));
  auto signature = key.sign_with_label(kLabel, framed_content_tbs(wire_format, content, context));
  MLS_TRY(signature);
  AuthenticatedContent out;
  out.wire_format = wire_format;
  out.content = std::move(content);
  out.auth.signature = std::move(*signature);
  return out;
}

// Checks only the signature, not the framing rules; unprotect_private runs those itself before
// calling this.
bool verify_content(const AuthenticatedContent& content, const GroupContext& context, BytesView signature_public_key) {
  return crypto::verify_with_label(signature_public_key, kLabel,
                                   framed_content_tbs(content.wire_format, content.content, context),
                                   content.auth.signature);
}

}  // namespace mls::framing
