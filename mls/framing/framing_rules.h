#pragma once

// Which wire formats, senders and content types may go together, and the
// shape of the auth data (RFC 9420 section 6). Shared by the sending and the
// receiving side so both refuse the same things.

#include "mls/common/result.h"
#include "mls/messages/framed_content.h"
#include "mls/messages/wire_format.h"

namespace mls::framing {

// Application data travels only in a PrivateMessage, and a PrivateMessage
// only from a member. External senders send proposals, new_member_proposal
// senders an Add proposal only, new_member_commit senders a commit only.
// Which proposal types an external sender may use is the group's decision.
Status check_framing(WireFormat wire_format, const FramedContent& content);

// A commit carries a confirmation tag of MAC size; other content none.
Status check_auth_shape(ContentType type, const FramedContentAuthData& auth);

}  // namespace mls::framing
