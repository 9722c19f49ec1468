#pragma once

#include <cstdint>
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

void write(codec::Writer& w, const MLSMessage& msg);
bool read(codec::Reader& r, MLSMessage& msg);
Bytes encode(const MLSMessage& msg);
Result<MLSMessage> decode_mls_message(BytesView data);

}  // namespace mls
