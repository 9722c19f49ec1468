#include "mls/messages/group_context.h"

namespace mls {

void write(codec::Writer& w, const Extension& ext) {
  w.u16(ext.extension_type);
  w.opaque(ext.extension_data);
}

bool read(codec::Reader& r, Extension& ext) {
  return r.u16(ext.extension_type) && r.opaque(ext.extension_data);
}

void write(codec::Writer& w, const Extensions& exts) {
  w.vector([&](codec::Writer& body) {
    for (const auto& ext : exts) write(body, ext);
  });
}

bool read(codec::Reader& r, Extensions& exts) {
  exts.clear();
  return codec::read_elements(r, [&](codec::Reader& body) {
    Extension ext;
    if (!read(body, ext)) return false;
    exts.push_back(std::move(ext));
    return true;
  });
}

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

}  // namespace mls
