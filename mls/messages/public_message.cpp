/*
 * Codec for PublicMessage, whose layout depends on its decoded content: the auth data is shaped by
 * the content type, and a membership tag follows only when the sender is a member.
 * framed_content_tbm concatenates the public-message TBS encoding of the content under a group
 * context with the auth data.
 */
#include "mls/messages/public_message.h"

#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const PublicMessage& msg) {
  write(w, msg.content);
  write(w, msg.auth, msg.content.content_type());
  if (msg.content.sender.sender_type == SenderType::member) w.opaque(msg.membership_tag);
}

bool read(codec::Reader& r, PublicMessage& msg) {
  // Cleared so that decoding a non-member message leaves the tag empty instead of keeping an
  // earlier value.
  msg.membership_tag.clear();
  if (!read(r, msg.content) || !read(r, msg.auth, msg.content.content_type())) return false;
  return msg.content.sender.sender_type != SenderType::member || r.opaque(msg.membership_tag);
}

Bytes encode(const PublicMessage& msg) { return detail::encode_with(msg); }

Result<PublicMessage> decode_public_message(BytesView data) { return detail::decode_with<PublicMessage>(data); }

Bytes framed_content_tbm(const FramedContent& content, const FramedContentAuthData& auth,
                         const GroupContext& context) {
  codec::Writer w;
  write_framed_content_tbs(w, WireFormat::mls_public_message, content, context);
  write(w, auth, content.content_type());
  return w.take();
}

}  // namespace mls
