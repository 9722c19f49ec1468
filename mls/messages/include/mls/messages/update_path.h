/*
 * Holds the path a committer sends. It has the committer's new leaf node and, for each updated
 * node, a new public key with its path secret encrypted by HPKE, plus codecs.
 */
#pragma once

#include <vector>

#include "mls/codec/codec.h"
#include "mls/messages/hpke_ciphertext.h"
#include "mls/messages/leaf_node.h"

namespace mls {

// UpdatePathNode and UpdatePath (RFC 9420 section 7.6).
struct UpdatePathNode {
  Bytes encryption_key;
  // A list, so each node can carry several HPKE ciphertexts of its path secret.
  std::vector<HPKECiphertext> encrypted_path_secret;
  bool operator==(const UpdatePathNode&) const = default;
};

struct UpdatePath {
  LeafNode leaf_node;
  std::vector<UpdatePathNode> nodes;
  bool operator==(const UpdatePath&) const = default;
};

void write(codec::Writer& w, const UpdatePathNode& node);
bool read(codec::Reader& r, UpdatePathNode& node);
void write(codec::Writer& w, const UpdatePath& path);
bool read(codec::Reader& r, UpdatePath& path);
Bytes encode(const UpdatePath& path);
Result<UpdatePath> decode_update_path(BytesView data);

}  // namespace mls
