#pragma once

// The secret tree of an epoch (RFC 9420 section 9), derived lazily: it holds
// only secrets not yet consumed. A node's secret is dropped as soon as both
// children are derived, and a leaf's secret as soon as its two ratchets are
// started, so storage grows with the senders actually seen, never with the
// whole expanded tree.

#include <cstdint>
#include <map>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/schedule/hash_ratchet.h"
#include "mls/tree/tree_math.h"

namespace mls::schedule {

enum class RatchetKind : std::uint8_t { handshake, application };

struct LeafRatchets {
  HashRatchet handshake;
  HashRatchet application;
};

class SecretTree {
 public:
  // `leaf_count` is the ratchet tree's, a power of two.
  static Result<SecretTree> create(BytesView encryption_secret, std::uint32_t leaf_count, RatchetPolicy policy = {});

  // Rebuilds a tree from stored parts; fails unless every leaf is reachable
  // through exactly one stored node secret or started ratchet pair.
  static Result<SecretTree> from_parts(std::uint32_t leaf_count, RatchetPolicy policy,
                                       std::map<tree::NodeIndex, Secret> node_secrets,
                                       std::map<tree::LeafIndex, LeafRatchets> ratchets);

  // Sending from our own leaf.
  Result<RatchetKey> next_key(tree::LeafIndex sender, RatchetKind kind);
  // Receiving from `sender`; see HashRatchet::key_for.
  Result<KeyAndNonce> key_for(tree::LeafIndex sender, RatchetKind kind, std::uint32_t generation);

  // A second tree at the same point, with its own copies of the secrets.
  SecretTree clone() const;

  std::uint32_t leaf_count() const { return leaf_count_; }
  const RatchetPolicy& policy() const { return policy_; }
  const std::map<tree::NodeIndex, Secret>& node_secrets() const { return node_secrets_; }
  const std::map<tree::LeafIndex, LeafRatchets>& ratchets() const { return ratchets_; }

 private:
  SecretTree(std::uint32_t leaf_count, RatchetPolicy policy) : leaf_count_(leaf_count), policy_(policy) {}
  Result<HashRatchet*> ratchet(tree::LeafIndex sender, RatchetKind kind);

  std::uint32_t leaf_count_;
  RatchetPolicy policy_;
  std::map<tree::NodeIndex, Secret> node_secrets_;
  std::map<tree::LeafIndex, LeafRatchets> ratchets_;
};

}  // namespace mls::schedule
