/*
 * Holds a member's HPKE key pairs by node index and stores them as a record. prune and check
 * compare the pairs with a PublicTree: each must sit on the member's own path and match the public
 * key the tree holds there. prune drops entries that don't, and check fails on them. The record
 * has a version byte and a varint count, then per entry a u32 node index, the private key and the
 * public key. Version 1 records, which lack public keys, are still read and have their public keys
 * derived.
 */
#include "mls/treekem/path_keys.h"

#include "mls/codec/codec.h"
#include "mls/common/reasons.h"
#include "mls/treekem/reasons.h"

namespace mls::treekem {
namespace {

// The range checks come before tree::in_subtree, so indices beyond the tree's width or leaf count
// are off the path.
bool on_path(NodeIndex x, LeafIndex me, std::uint32_t leaf_count) {
  const NodeIndex leaf = tree::to_node(me);
  return x.value < tree::node_width(leaf_count) && me.value < leaf_count && tree::in_subtree(leaf, x);
}

}  // namespace

// The public key is derived from the private one, and a derivation failure is returned without
// storing anything.
Status PathKeys::set_private(NodeIndex x, Secret private_key) {
  auto pub = crypto::hpke_public_key(private_key.view());
  if (!pub) return pub.error();
  set(x, crypto::HpkeKeyPair{std::move(private_key), std::move(*pub)});
  return {};
}

const crypto::HpkeKeyPair* PathKeys::find(NodeIndex x) const {
  auto it = keys_.find(x);
  return it == keys_.end() ? nullptr : &it->second;
}

PathKeys PathKeys::clone() const {
  PathKeys out;
  for (const auto& [x, pair] : keys_) {
    // Private keys are cloned explicitly, and the end hint suits entries that arrive in ascending
    // node order.
    out.keys_.emplace_hint(out.keys_.end(), x, crypto::HpkeKeyPair{pair.private_key.clone(), pair.public_key});
  }
  return out;
}

// An entry goes when its node is off the path, blank in the tree, or holds a different public key.
// For example, after another member's update blanks the shared root, only the leaf entry stays.
void PathKeys::prune(const PublicTree& tree, LeafIndex me) {
  std::erase_if(keys_, [&](const auto& entry) {
    const Bytes* pub = tree.encryption_key(entry.first);
    return !on_path(entry.first, me, tree.leaf_count()) || !pub || *pub != entry.second.public_key;
  });
}

Status PathKeys::check(const PublicTree& tree, LeafIndex me) const {
  // The member's own leaf key must be present even before the other entries are checked.
  if (!find(tree::to_node(me))) return fail(PathReason::no_own_key);
  for (const auto& [x, pair] : keys_) {
    if (!on_path(x, me, tree.leaf_count())) return fail(PathReason::key_off_path);
    const Bytes* pub = tree.encryption_key(x);
    if (!pub || *pub != pair.public_key) return fail(PathReason::private_key_mismatch);
  }
  return {};
}

// Every field has a fixed size, so no lengths are written. The result is a Secret because it
// contains private keys.
Secret encode_path_keys(const PathKeys& keys) {
  codec::Writer w;
  w.u8(kPathKeysRecordVersion);
  w.varint(keys.size());
  for (const auto& [x, pair] : keys.entries()) {
    w.u32(x.value);
    w.raw(pair.private_key.view());
    w.raw(pair.public_key);
  }
  return Secret(w.take());
}

Result<PathKeys> decode_path_keys(BytesView record) {
  codec::Reader r(record);
  std::uint8_t version = 0;
  std::uint64_t count = 0;
  // Only version 1 and the current version are accepted; anything else, an empty record or a
  // missing count fails.
  if (!r.u8(version) || (version != 1 && version != kPathKeysRecordVersion) || !r.varint(count)) {
    return fail(RecordReason::malformed_path_keys);
  }
  const bool with_public = version == kPathKeysRecordVersion;
  PathKeys keys;
  std::optional<NodeIndex> previous;
  for (std::uint64_t i = 0; i < count; ++i) {
    NodeIndex x;
    BytesView priv;
    BytesView pub;
    // Fixed-size reads make a truncated entry fail instead of yielding a short key.
    if (!r.u32(x.value) || !r.raw(crypto::kKemPrivateSize, priv) ||
        (with_public && !r.raw(crypto::kKemPublicSize, pub))) {
      return fail(RecordReason::malformed_path_keys);
    }
    // Indices must strictly ascend, which rejects both duplicates and reordered entries.
    if (previous && x <= *previous) return fail(RecordReason::malformed_path_keys);
    previous = x;
    // Current-version entries keep the stored public key, while version 1 entries derive it
    // through set_private, which can fail.
    if (with_public) {
      keys.set(x, crypto::HpkeKeyPair{Secret(priv), Bytes(pub.begin(), pub.end())});
    } else {
      MLS_TRY(keys.set_private(x, Secret(priv)));
    }
  }
  // Bytes left over after the last entry make the record malformed.
  if (!r.finished()) return fail(RecordReason::malformed_path_keys);
  return keys;
}

}  // namespace mls::treekem
