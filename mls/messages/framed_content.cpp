/*
 * Encodes the signed body of a handshake or application message and its authentication data. The
 * content type is written from whichever body the variant holds, and reading turns it back into
 * the body to decode. The auth data follows the content because its shape depends on that type:
 * only commits carry a confirmation tag. framed_content_tbs builds the bytes a sender signs,
 * appending the GroupContext only for member and new_member_commit senders.
 */
#include "mls/messages/framed_content.h"

#include "mls/codec/reasons.h"
#include "list_codec.h"

namespace mls {
void write_content_body(codec::Writer& w, const ContentBody& body) {
  if (const auto* app = std::get_if<ApplicationData>(&body)) {
    w.opaque(app->data);
  } else if (const auto* proposal = std::get_if<Proposal>(&body)) {
    write(w, *proposal);
  } else {
    write(w, std::get<Commit>(body));
  }
}

// Depends on type having been read already; read_u8_enum limits it to application through commit.
bool read_content_body(codec::Reader& r, ContentType type, ContentBody& body) {
  switch (type) {
    case ContentType::application: {
      ApplicationData app;
      if (!r.opaque(app.data)) return false;
      body = std::move(app);
      return true;
    }
    case ContentType::proposal: {
      Proposal proposal;
      if (!read(r, proposal)) return false;
      body = std::move(proposal);
      return true;
    }
    case ContentType::commit: {
      Commit commit;
      if (!read(r, commit)) return false;
      body = std::move(commit);
      return true;
    }
  }
  // Reached only for a type that no case matches.
  return r.fail(DecodeReason::unknown_value);
}

void write(codec::Writer& w, const FramedContent& content) {
  w.opaque(content.group_id);
  w.u64(content.epoch);
  write(w, content.sender);
  w.opaque(content.authenticated_data);
  // Derived from the variant, so the tag cannot disagree with the body that follows.
  detail::write_u8_enum(w, content.content_type());
  write_content_body(w, content.content);
}

bool read(codec::Reader& r, FramedContent& content) {
  ContentType type{};
  return r.opaque(content.group_id) && r.u64(content.epoch) && read(r, content.sender) &&
         r.opaque(content.authenticated_data) &&
         detail::read_u8_enum(r, type, ContentType::application, ContentType::commit) &&
         read_content_body(r, type, content.content);
}

void write(codec::Writer& w, const FramedContentAuthData& auth, ContentType type) {
  w.opaque(auth.signature);
  if (type == ContentType::commit) w.opaque(auth.confirmation_tag);
}

bool read(codec::Reader& r, FramedContentAuthData& auth, ContentType type) {
  // Cleared because non-commit auth data reads no tag and must not keep an old one.
  auth.confirmation_tag.clear();
  if (!r.opaque(auth.signature)) return false;
  return type != ContentType::commit || r.opaque(auth.confirmation_tag);
}

void write(codec::Writer& w, const AuthenticatedContent& content) {
  write(w, content.wire_format);
  write(w, content.content);
  write(w, content.auth, content.content.content_type());
}

bool read(codec::Reader& r, AuthenticatedContent& content) {
  // The content must be read first, since its type decides whether a confirmation tag follows.
  return read(r, content.wire_format) && read(r, content.content) &&
         read(r, content.auth, content.content.content_type());
}

Bytes encode(const FramedContent& content) { return detail::encode_with(content); }

Result<FramedContent> decode_framed_content(BytesView data) { return detail::decode_with<FramedContent>(data); }

Bytes encode(const AuthenticatedContent& content) { return detail::encode_with(content); }

Result<AuthenticatedContent> decode_authenticated_content(BytesView data) {
  return detail::decode_with<AuthenticatedContent>(data);
}

void write_framed_content_tbs(codec::Writer& w, WireFormat wire_format, const FramedContent& content,
                              const GroupContext& context) {
  // The signed bytes always begin with the mls10 version, whatever the content.
  w.u16(kProtocolVersionMls10);
  write(w, wire_format);
  write(w, content);
  const auto sender = content.sender.sender_type;
  // Other sender types sign without the group context.
  if (sender == SenderType::member || sender == SenderType::new_member_commit) write(w, context);
}

Bytes framed_content_tbs(WireFormat wire_format, const FramedContent& content, const GroupContext& context) {
  codec::Writer w;
  write_framed_content_tbs(w, wire_format, content, context);
  return w.take();
}

}  // namespace mls
