#pragma once

// Transcript hashes and the confirmation tag (RFC 9420 section 8.2). Inputs
// are already-encoded wire structures.

#include "mls/common/bytes.h"

namespace mls::schedule {

// Hash(interim_transcript_hash_before || ConfirmedTranscriptHashInput).
Bytes confirmed_transcript_hash(BytesView interim_before, BytesView confirmed_input_encoded);

// Hash(confirmed_transcript_hash || InterimTranscriptHashInput), where the
// latter is the confirmation tag as opaque<V>.
Bytes interim_transcript_hash(BytesView confirmed_transcript_hash, BytesView confirmation_tag);

// MAC(confirmation_key, confirmed_transcript_hash).
Bytes confirmation_tag(BytesView confirmation_key, BytesView confirmed_transcript_hash);

// Constant-time comparison against a received tag.
bool verify_confirmation_tag(BytesView confirmation_key, BytesView confirmed_transcript_hash, BytesView tag);

}  // namespace mls::schedule
