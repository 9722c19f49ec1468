#pragma once

#include "mls/common/bytes.h"
#include "mls/messages/framed_content.h"

namespace mls {

// ConfirmedTranscriptHashInput (RFC 9420 section 8.2): wire format, the
// commit's FramedContent and its signature.
Bytes confirmed_transcript_hash_input(const AuthenticatedContent& commit);

// InterimTranscriptHashInput: the confirmation tag as opaque<V>.
Bytes interim_transcript_hash_input(BytesView confirmation_tag);

}  // namespace mls
