#include "mls/messages/update_path.h"

#include "mls/messages/list_codec.h"

namespace mls {

void write(codec::Writer& w, const UpdatePathNode& node) {
  w.opaque(node.encryption_key);
  detail::write_list(w, node.encrypted_path_secret);
}

bool read(codec::Reader& r, UpdatePathNode& node) {
  return r.opaque(node.encryption_key) && detail::read_list(r, node.encrypted_path_secret);
}

void write(codec::Writer& w, const UpdatePath& path) {
  write(w, path.leaf_node);
  detail::write_list(w, path.nodes);
}

bool read(codec::Reader& r, UpdatePath& path) { return read(r, path.leaf_node) && detail::read_list(r, path.nodes); }

Bytes encode(const UpdatePath& path) { return detail::encode_with(path); }

Result<UpdatePath> decode_update_path(BytesView data) { return detail::decode_with<UpdatePath>(data, "UpdatePath"); }

}  // namespace mls
