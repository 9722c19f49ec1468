/*
 * Wire codecs for the encrypted-message framing: PrivateMessage, the SenderData record, the two
 * AAD structures and the padded plaintext content. The AAD writers emit the same group id, epoch
 * and content type prefix as PrivateMessage, and PrivateContentAAD adds authenticated_data. The
 * plaintext content carries no content type tag, so its decoder must be told the type. Whatever
 * follows the auth data is zero padding.
 */
#include "mls/messages/private_message.h"

#include <algorithm>

#include "mls/codec/reasons.h"
#include "list_codec.h"

namespace mls {
namespace {

// Content types are one byte, refused outside the application..commit range; PrivateMessage and
// both AADs share this check.
bool read_content_type(codec::Reader& r, ContentType& type) {
  return detail::read_u8_enum(r, type, ContentType::application, ContentType::commit);
}

}  // namespace

void write(codec::Writer& w, const PrivateMessage& msg) {
  w.opaque(msg.group_id);
  w.u64(msg.epoch);
  detail::write_u8_enum(w, msg.content_type);
  w.opaque(msg.authenticated_data);
  w.opaque(msg.encrypted_sender_data);
  w.opaque(msg.ciphertext);
}

bool read(codec::Reader& r, PrivateMessage& msg) {
  return r.opaque(msg.group_id) && r.u64(msg.epoch) && read_content_type(r, msg.content_type) &&
         r.opaque(msg.authenticated_data) && r.opaque(msg.encrypted_sender_data) && r.opaque(msg.ciphertext);
}

void write(codec::Writer& w, const SenderData& data) {
  w.u32(data.leaf_index.value);
  w.u32(data.generation);
  // reuse_guard is a fixed-size array written raw, with no length prefix; its size comes from the
  // array type.
  w.raw(data.reuse_guard);
}

bool read(codec::Reader& r, SenderData& data) {
  BytesView guard;
  // Reads exactly reuse_guard.size() bytes as a view, then copies them into the fixed array only
  // after every field has been read.
  if (!r.u32(data.leaf_index.value) || !r.u32(data.generation) || !r.raw(data.reuse_guard.size(), guard)) return false;
  std::copy(guard.begin(), guard.end(), data.reuse_guard.begin());
  return true;
}

void write(codec::Writer& w, const SenderDataAAD& aad) {
  w.opaque(aad.group_id);
  w.u64(aad.epoch);
  detail::write_u8_enum(w, aad.content_type);
}

bool read(codec::Reader& r, SenderDataAAD& aad) {
  return r.opaque(aad.group_id) && r.u64(aad.epoch) && read_content_type(r, aad.content_type);
}

void write(codec::Writer& w, const PrivateContentAAD& aad) {
  w.opaque(aad.group_id);
  w.u64(aad.epoch);
  detail::write_u8_enum(w, aad.content_type);
  w.opaque(aad.authenticated_data);
}

bool read(codec::Reader& r, PrivateContentAAD& aad) {
  return r.opaque(aad.group_id) && r.u64(aad.epoch) && read_content_type(r, aad.content_type) &&
         r.opaque(aad.authenticated_data);
}

Bytes encode(const PrivateMessage& msg) { return detail::encode_with(msg); }
Result<PrivateMessage> decode_private_message(BytesView data) { return detail::decode_with<PrivateMessage>(data); }
Bytes encode(const SenderData& data) { return detail::encode_with(data); }
Result<SenderData> decode_sender_data(BytesView data) { return detail::decode_with<SenderData>(data); }
Bytes encode(const SenderDataAAD& aad) { return detail::encode_with(aad); }
Result<SenderDataAAD> decode_sender_data_aad(BytesView data) { return detail::decode_with<SenderDataAAD>(data); }
Bytes encode(const PrivateContentAAD& aad) { return detail::encode_with(aad); }
Result<PrivateContentAAD> decode_private_content_aad(BytesView data) {
  return detail::decode_with<PrivateContentAAD>(data);
}

// The layout is content body, then auth data shaped by the content type, then padding_size zero
// bytes with no length prefix.
Bytes encode(const PrivateMessageContent& content) {
  codec::Writer w;
  write_content_body(w, content.content);
  write(w, content.auth, content_type_of(content.content));
  Bytes out = w.take();
  out.resize(out.size() + content.padding_size, 0);
  return out;
}

// The caller supplies the type, normally PrivateMessage's content_type, because the body and auth
// layouts depend on it.
Result<PrivateMessageContent> decode_private_message_content(BytesView data, ContentType type) {
  // The reader gets a budget equal to the input length.
  codec::DecodeBudget budget(data.size());
  codec::Reader r(data, &budget);
  PrivateMessageContent content;
  if (!read_content_body(r, type, content.content) || !read(r, content.auth, type)) {
    return codec::refusal(r);
  }
  // Every byte after the auth data counts as padding and must be zero. For example, 5 trailing
  // zero bytes give padding_size 5, and a single nonzero byte gives nonzero_padding. No trailing
  // bytes pass, since all_of over an empty range is true.
  const BytesView padding = data.subspan(r.position());
  if (!std::all_of(padding.begin(), padding.end(), [](std::uint8_t b) { return b == 0; })) {
    return fail(DecodeReason::nonzero_padding);
  }
  content.padding_size = padding.size();
  return content;
}

}  // namespace mls
