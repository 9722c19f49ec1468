#include "mls/messages/update_path.h"

#include "mls/codec/reasons.h"
#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const UpdatePathNode& node) {
  w.opaque(node.encryption_key);
  detail::write_list(w, node.encrypted_path_secret);
}

bool read(codec::Reader& r, UpdatePathNode& node) {
  return r.opaque(node.encryption_key) && detail::read_list(r, node.encrypted_path_secret, kMaxTreeLeaves);
}

void write(codec::Writer& w, const UpdatePath& path) {
  write(w, path.leaf_node);
  detail::write_list(w, path.nodes);
}

// A path has one node per level of the tree, and one ciphertext per node of
// a copath resolution; the resolutions are disjoint, so together they name
// no more nodes than the tree has leaves.
bool read(codec::Reader& r, UpdatePath& path) {
  if (!read(r, path.leaf_node) || !detail::read_list(r, path.nodes, kMaxTreeDepth)) return false;
  std::size_t ciphertexts = 0;
  for (const auto& node : path.nodes) ciphertexts += node.encrypted_path_secret.size();
  return ciphertexts <= kMaxTreeLeaves || r.fail(DecodeReason::too_many_elements);
}

Bytes encode(const UpdatePath& path) { return detail::encode_with(path); }

Result<UpdatePath> decode_update_path(BytesView data) { return detail::decode_with<UpdatePath>(data); }

}  // namespace mls
