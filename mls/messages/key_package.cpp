/*
 * Encodes and decodes a KeyPackage field by field in wire order, and builds its signing input.
 * write_tbs is shared by both writers, so the signed bytes are exactly the full encoding minus the
 * trailing signature.
 */
#include "mls/messages/key_package.h"

#include "list_codec.h"

namespace mls {
namespace {

void write_tbs(codec::Writer& w, const KeyPackage& kp) {
  w.u16(kp.version);
  w.u16(kp.cipher_suite);
  w.opaque(kp.init_key);
  write(w, kp.leaf_node);
  write(w, kp.extensions);
}

}  // namespace

void write(codec::Writer& w, const KeyPackage& kp) {
  write_tbs(w, kp);
  w.opaque(kp.signature);
}

bool read(codec::Reader& r, KeyPackage& kp) {
  // The read stops at the first field that fails, so kp may be left partly filled.
  return r.u16(kp.version) && r.u16(kp.cipher_suite) && r.opaque(kp.init_key) && read(r, kp.leaf_node) &&
         read(r, kp.extensions) && r.opaque(kp.signature);
}

Bytes encode(const KeyPackage& kp) { return detail::encode_with(kp); }

Result<KeyPackage> decode_key_package(BytesView data) { return detail::decode_with<KeyPackage>(data); }

Bytes key_package_tbs(const KeyPackage& kp) {
  codec::Writer w;
  write_tbs(w, kp);
  return w.take();
}

}  // namespace mls
