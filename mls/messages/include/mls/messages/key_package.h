/*
 * Holds a KeyPackage: a prospective member's init key and leaf node, with extensions and a
 * signature. It also declares the codecs and the encoding that gets signed.
 */
#pragma once

#include <cstdint>

#include "mls/codec/codec.h"
#include "mls/messages/extension.h"
#include "mls/messages/group_context.h"
#include "mls/messages/leaf_node.h"

namespace mls {

// KeyPackage (RFC 9420 section 10).
struct KeyPackage {
  std::uint16_t version = kProtocolVersionMls10;
  std::uint16_t cipher_suite = 0x0001;
  Bytes init_key;
  LeafNode leaf_node;
  Extensions extensions;
  // Excluded from key_package_tbs, so it can be filled in after that encoding is computed.
  Bytes signature;
  bool operator==(const KeyPackage&) const = default;
};

void write(codec::Writer& w, const KeyPackage& kp);
bool read(codec::Reader& r, KeyPackage& kp);
Bytes encode(const KeyPackage& kp);
Result<KeyPackage> decode_key_package(BytesView data);

// KeyPackageTBS: every field but the signature, signed as "KeyPackageTBS".
Bytes key_package_tbs(const KeyPackage& kp);

}  // namespace mls
