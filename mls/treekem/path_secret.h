#pragma once

// The path secret chain (RFC 9420 section 7.4): each node's key pair comes
// from its path secret, and the next node's path secret from the previous.

#include <cstddef>
#include <vector>

#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/crypto/suite.h"

namespace mls::treekem {

// KEM.DeriveKeyPair(DeriveSecret(path_secret, "node")).
inline Result<crypto::HpkeKeyPair> node_key_pair(const Secret& path_secret) {
  const Secret node_secret = crypto::derive_secret(path_secret.view(), "node");
  return crypto::derive_hpke_key_pair(node_secret.view());
}

// DeriveSecret(path_secret, "path").
inline Secret next_path_secret(const Secret& path_secret) { return crypto::derive_secret(path_secret.view(), "path"); }

// `count` path secrets and key pairs starting from `first`, and the secret
// after the last (the commit secret when the chain reaches the top).
struct PathChain {
  std::vector<Secret> secrets;
  std::vector<crypto::HpkeKeyPair> key_pairs;
  Secret next;
};
Result<PathChain> derive_path_chain(Secret first, std::size_t count);

}  // namespace mls::treekem
