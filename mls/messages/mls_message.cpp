/*
 * Encodes and decodes the MLSMessage wrapper: a u16 version, a wire format, then a body whose type
 * that wire format selects. The writer takes the wire format from the active variant alternative
 * and visits the body. The reader checks the version, then switches on the decoded wire format to
 * fill the variant through read_body. peek_protocol_header reads only the leading fields of a
 * public or private message to get its group id and epoch, without decoding the rest.
 */
#include "mls/messages/mls_message.h"

#include "mls/codec/reasons.h"
#include "list_codec.h"

namespace mls {
namespace {

// Decodes into a fresh T and moves it into msg.content only on success, so a failed body read
// leaves the variant's earlier alternative untouched.
template <class T>
bool read_body(codec::Reader& r, MLSMessage& msg) {
  T body{};
  if (!read(r, body)) return false;
  msg.content = std::move(body);
  return true;
}

}  // namespace

void write(codec::Writer& w, const MLSMessage& msg) {
  w.u16(msg.version);
  // wire_format() is content.index() + 1, so the tag written here is correct only while the
  // variant's alternative order matches the WireFormat values.
  write(w, msg.wire_format());
  std::visit([&](const auto& body) { write(w, body); }, msg.content);
}

bool read(codec::Reader& r, MLSMessage& msg) {
  WireFormat wire_format{};
  if (!r.u16(msg.version)) return false;
  // The body layout belongs to the version, so any version but mls10 is refused before the wire
  // format is even read.
  if (msg.version != kProtocolVersionMls10) return r.fail(DecodeReason::unknown_value);
  if (!read(r, wire_format)) return false;
  switch (wire_format) {
    case WireFormat::mls_public_message:
      return read_body<PublicMessage>(r, msg);
    case WireFormat::mls_private_message:
      return read_body<PrivateMessage>(r, msg);
    case WireFormat::mls_welcome:
      return read_body<Welcome>(r, msg);
    case WireFormat::mls_group_info:
      return read_body<GroupInfo>(r, msg);
    case WireFormat::mls_key_package:
      return read_body<KeyPackage>(r, msg);
  }
  // Reached only for a wire format that read() accepts but no case above handles.
  return r.fail(DecodeReason::unknown_value);
}

std::optional<ProtocolHeader> peek_protocol_header(BytesView encoded) {
  codec::Reader r(encoded);
  std::uint16_t version = 0;
  WireFormat wire_format{};
  ProtocolHeader header;
  // Returns nullopt for any other version, and below for welcome, group info and key package
  // messages, which carry no group id or epoch in this position.
  if (!r.u16(version) || version != kProtocolVersionMls10 || !read(r, wire_format)) return std::nullopt;
  if (wire_format != WireFormat::mls_public_message && wire_format != WireFormat::mls_private_message) {
    return std::nullopt;
  }
  header.wire_format = wire_format;
  // Expects both bodies to start with an opaque group id followed by a u64 epoch, as
  // PrivateMessage's writer lays them out; bytes after the epoch are never examined.
  if (!r.opaque(header.group_id) || !r.u64(header.epoch)) return std::nullopt;
  return header;
}

Bytes encode(const MLSMessage& msg) { return detail::encode_with(msg); }

Result<MLSMessage> decode_mls_message(BytesView data) { return detail::decode_with<MLSMessage>(data); }

}  // namespace mls
