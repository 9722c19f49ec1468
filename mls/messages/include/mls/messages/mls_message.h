#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "mls/codec/codec.h"
#include "mls/messages/group_context.h"
#include "mls/messages/group_info.h"
#include "mls/messages/key_package.h"
#include "mls/messages/private_message.h"
#include "mls/messages/public_message.h"
#include "mls/messages/welcome.h"
#include "mls/messages/wire_format.h"

namespace mls {

// MLSMessage (RFC 9420 section 6). The alternatives follow the WireFormat
// values. Decoding refuses any version but mls10, since the body layout
// belongs to the version.
struct MLSMessage {
  std::uint16_t version = kProtocolVersionMls10;
  std::variant<PublicMessage, PrivateMessage, Welcome, GroupInfo, KeyPackage> content;

  WireFormat wire_format() const { return static_cast<WireFormat>(content.index() + 1); }
  bool operator==(const MLSMessage&) const = default;
};

// The first fields of an encoded PublicMessage or PrivateMessage, which both
// begin with the group id and the epoch. Reading them costs nothing, so a
// message for another group, another epoch or a wire format the receiver
// never takes can be refused before its body is decoded.
struct ProtocolHeader {
  WireFormat wire_format = WireFormat::mls_private_message;
  BytesView group_id;
  std::uint64_t epoch = 0;
};

// nullopt for any other wire format or version, or when those fields are
// malformed; says nothing about the rest of the message.
std::optional<ProtocolHeader> peek_protocol_header(BytesView encoded);

void write(codec::Writer& w, const MLSMessage& msg);
bool read(codec::Reader& r, MLSMessage& msg);
Bytes encode(const MLSMessage& msg);
Result<MLSMessage> decode_mls_message(BytesView data);

}  // namespace mls
