#pragma once

// PublicMessage protection (RFC 9420 section 6.2): signed content plus, for
// member senders, a membership tag under the epoch's membership_key.
//
// Neither side compares the message's group_id and epoch with `context`: the
// caller picks the epoch's secrets by them and must check them first. A
// mismatch still fails here, since the tag and the signature cover the
// context, but with a less precise reason.

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/framing/sender_keys.h"
#include "mls/messages/framed_content.h"
#include "mls/messages/group_context.h"
#include "mls/messages/public_message.h"

namespace mls::framing {

// `content` must be signed for mls_public_message and, for a commit, carry its
// confirmation tag. `membership_key` is used for member senders only.
Result<PublicMessage> protect_public(const AuthenticatedContent& content, const GroupContext& context,
                                     BytesView membership_key);

// Checks the framing rules, the membership tag (constant time) for member
// senders, the confirmation tag's presence for commits, and the signature
// with the key `signature_key` gives. The confirmation tag's value is checked
// by the caller once it has derived the next epoch.
Result<AuthenticatedContent> unprotect_public(const PublicMessage& message, const GroupContext& context,
                                              BytesView membership_key, const SenderKeyLookup& signature_key);

}  // namespace mls::framing
