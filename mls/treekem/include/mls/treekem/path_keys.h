#pragma once

// A member's private HPKE keys in the ratchet tree: its leaf and the nodes
// on its direct path that it knows. Each public key is kept beside its
// private key, so stale entries are found without any key derivation.
//
// Storage record, integers big-endian, the count an MLS varint, nodes
// strictly increasing:
//   version 2: u8 version, count, { u32 node, private_key[32], public_key[32] }*
//   version 1: u8 version, count, { u32 node, private_key[32] }*
// Version 2 keeps each public key so that loading needs no X25519; version 1
// records are still read, their public keys derived. A public key that does
// not belong to its private key (a damaged record) cannot open anything sent
// to the tree's key: such a commit fails to decrypt, nothing is accepted.
// It holds private keys, hence it is a Secret.

#include <cstdint>
#include <map>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/crypto/suite.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

inline constexpr std::uint8_t kPathKeysRecordVersion = 2;

class PathKeys {
 public:
  void set(NodeIndex x, crypto::HpkeKeyPair pair) { keys_.insert_or_assign(x, std::move(pair)); }
  // Derives the public key.
  Status set_private(NodeIndex x, Secret private_key);
  const crypto::HpkeKeyPair* find(NodeIndex x) const;
  void erase(NodeIndex x) { keys_.erase(x); }
  std::size_t size() const { return keys_.size(); }
  const std::map<NodeIndex, crypto::HpkeKeyPair>& entries() const { return keys_; }
  // A second set of the same keys; they are never copied by accident.
  PathKeys clone() const;

  // Drops keys whose node is blank, holds another public key, or is neither
  // `me`'s leaf nor on its direct path.
  void prune(const PublicTree& tree, LeafIndex me);
  // Every key sits at `me`'s leaf or on its direct path and matches the
  // node's public key, and the leaf's own key is present.
  Status check(const PublicTree& tree, LeafIndex me) const;

 private:
  std::map<NodeIndex, crypto::HpkeKeyPair> keys_;
};

Secret encode_path_keys(const PathKeys& keys);
// Strict: unknown version, wrong key size, unordered nodes or trailing bytes fail.
Result<PathKeys> decode_path_keys(BytesView record);

}  // namespace mls::treekem
