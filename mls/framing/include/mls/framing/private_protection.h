#pragma once

// PrivateMessage protection (RFC 9420 section 6.3): the content is encrypted
// with the sender's ratchet key for its type (handshake ratchet for proposals
// and commits, application ratchet for application data) and a fresh reuse
// guard; the sender data with keys from the sender_data_secret and a sample
// of that ciphertext.
//
// As for PublicMessage, the caller checks that the message's group_id and
// epoch are those of `context` and of the secrets it passes.

#include <cstddef>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/framing/sender_keys.h"
#include "mls/messages/framed_content.h"
#include "mls/messages/group_context.h"
#include "mls/messages/private_message.h"
#include "mls/schedule/secret_tree.h"

namespace mls::framing {

// Upper bound on the zero padding a sender may add, so a caller's mistake
// cannot produce an enormous message.
inline constexpr std::size_t kMaxPadding = std::size_t{1} << 16;

// `content` must be signed for mls_private_message by a member whose leaf is
// in `secret_tree` and, for a commit, carry its confirmation tag. Uses (and
// so consumes) the next generation of the sender's ratchet.
Result<PrivateMessage> protect_private(const AuthenticatedContent& content, schedule::SecretTree& secret_tree,
                                       BytesView sender_data_secret, std::size_t padding = 0);

// Decrypts the sender data, asks `signature_key` whether its leaf is a member,
// takes that generation's key from `secret_tree` (consuming it: a replay
// fails, as does a generation outside the ratchet's window), decrypts and
// strictly parses the content (non-zero padding fails), and verifies the
// signature. Commits must carry a confirmation tag; its value is the caller's
// to check.
Result<AuthenticatedContent> unprotect_private(const PrivateMessage& message, const GroupContext& context,
                                               schedule::SecretTree& secret_tree, BytesView sender_data_secret,
                                               const MemberKeyLookup& signature_key);

}  // namespace mls::framing
