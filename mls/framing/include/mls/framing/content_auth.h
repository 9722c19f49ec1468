#pragma once

// Signing and verifying FramedContent (RFC 9420 section 6.1): SignWithLabel
// over FramedContentTBS, which binds the wire format and, for member and
// new_member_commit senders, the GroupContext of the epoch.

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/crypto/suite.h"
#include "mls/messages/framed_content.h"
#include "mls/messages/group_context.h"
#include "mls/messages/wire_format.h"

namespace mls::framing {

// Signs `content` for sending as `wire_format`. The confirmation tag is left
// empty: for a commit it depends on this signature (through the confirmed
// transcript hash), so the caller sets it before protecting.
Result<AuthenticatedContent> sign_content(WireFormat wire_format, FramedContent content, const GroupContext& context,
                                          BytesView signature_private_key);
// The same with a key made ready before.
Result<AuthenticatedContent> sign_content(WireFormat wire_format, FramedContent content, const GroupContext& context,
                                          const crypto::SigningKey& key);

// True when the signature of `content` verifies with `signature_public_key`.
bool verify_content(const AuthenticatedContent& content, const GroupContext& context, BytesView signature_public_key);

}  // namespace mls::framing
