/*
 * Computes the transcript hashes and the confirmation tag. The confirmed hash covers the previous
 * interim hash and the encoded ConfirmedTranscriptHashInput, and the next interim hash covers that
 * confirmed hash and the tag. The order is confirmed hash, then tag under the confirmation key,
 * then interim hash.
 */
#include "mls/schedule/transcript_hash.h"

#include "mls/codec/codec.h"
#include "mls/crypto/suite.h"

namespace mls::schedule {

Bytes confirmed_transcript_hash(BytesView interim_before, BytesView confirmed_input_encoded) {
  codec::Writer w;
  w.raw(interim_before);
  w.raw(confirmed_input_encoded);
  return crypto::hash(w.bytes());
}

Bytes interim_transcript_hash(BytesView confirmed_transcript_hash, BytesView confirmation_tag) {
  codec::Writer w;
  w.raw(confirmed_transcript_hash);
  // The tag gets a length prefix through opaque, unlike the raw confirmed hash, so callers pass
  // the bare tag bytes.
  w.opaque(confirmation_tag);
  return crypto::hash(w.bytes());
}

Bytes confirmation_tag(BytesView confirmation_key, BytesView confirmed_transcript_hash) {
  return crypto::mac(confirmation_key, confirmed_transcript_hash);
}

bool verify_confirmation_tag(BytesView confirmation_key, BytesView confirmed_transcript_hash, BytesView tag) {
  // Recomputes the tag and compares the two through mac_equal rather than plain byte equality.
  return crypto::mac_equal(confirmation_tag(confirmation_key, confirmed_transcript_hash), tag);
}

}  // namespace mls::schedule
