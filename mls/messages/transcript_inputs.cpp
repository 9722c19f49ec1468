/*
 * Serialises transcript hash inputs: a commit's wire format, content and opaque signature, or just
 * the opaque confirmation tag.
 */
#include "mls/messages/transcript_inputs.h"

namespace mls {

Bytes confirmed_transcript_hash_input(const AuthenticatedContent& commit) {
  codec::Writer w;
  write(w, commit.wire_format);
  write(w, commit.content);
  w.opaque(commit.auth.signature);
  return w.take();
}

Bytes interim_transcript_hash_input(BytesView confirmation_tag) {
  codec::Writer w;
  w.opaque(confirmation_tag);
  return w.take();
}

}  // namespace mls
