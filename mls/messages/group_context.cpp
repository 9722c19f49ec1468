/*
 * Encodes the GroupContext fields in a fixed order and reads them back in that same order.
 * Decoding goes through codec::decode_exact.
 */
#include "mls/messages/group_context.h"

namespace mls {

void write(codec::Writer& w, const GroupContext& gc) {
  w.u16(gc.version);
  w.u16(gc.cipher_suite);
  w.opaque(gc.group_id);
  w.u64(gc.epoch);
  w.opaque(gc.tree_hash);
  w.opaque(gc.confirmed_transcript_hash);
  write(w, gc.extensions);
}

bool read(codec::Reader& r, GroupContext& gc) {
  return r.u16(gc.version) && r.u16(gc.cipher_suite) && r.opaque(gc.group_id) && r.u64(gc.epoch) &&
         r.opaque(gc.tree_hash) && r.opaque(gc.confirmed_transcript_hash) && read(r, gc.extensions);
}

Bytes encode(const GroupContext& gc) {
  codec::Writer w;
  write(w, gc);
  return w.take();
}

Result<GroupContext> decode_group_context(BytesView data) {
  return codec::decode_exact<GroupContext>(data, [](codec::Reader& r, GroupContext& gc) { return read(r, gc); });
}

}  // namespace mls
