#pragma once

#include "mls/codec/codec.h"
#include "mls/messages/framed_content.h"
#include "mls/messages/group_context.h"

namespace mls {

// PublicMessage (RFC 9420 section 6.2); `membership_tag` is on the wire for
// member senders only.
struct PublicMessage {
  FramedContent content;
  FramedContentAuthData auth;
  Bytes membership_tag;
  bool operator==(const PublicMessage&) const = default;
};

void write(codec::Writer& w, const PublicMessage& msg);
bool read(codec::Reader& r, PublicMessage& msg);
Bytes encode(const PublicMessage& msg);
Result<PublicMessage> decode_public_message(BytesView data);

// AuthenticatedContentTBM, the input of the membership tag MAC: the
// FramedContentTBS of a public message followed by its auth data.
Bytes framed_content_tbm(const FramedContent& content, const FramedContentAuthData& auth,
                         const GroupContext& context);

}  // namespace mls
