/*
 * Holds an HPKE encapsulation output and its ciphertext, with inline codec functions.
 */
#pragma once

#include "mls/codec/codec.h"

namespace mls {

// HPKECiphertext (RFC 9420 section 7.6).
struct HPKECiphertext {
  Bytes kem_output;
  Bytes ciphertext;
  bool operator==(const HPKECiphertext&) const = default;
};

inline void write(codec::Writer& w, const HPKECiphertext& ct) {
  w.opaque(ct.kem_output);
  w.opaque(ct.ciphertext);
}

// The && stops at the first failed field, so ciphertext is not read when kem_output fails.
inline bool read(codec::Reader& r, HPKECiphertext& ct) { return r.opaque(ct.kem_output) && r.opaque(ct.ciphertext); }

}  // namespace mls
