/*
 * Writes a SecretTree to a flat record and reads it back mid-epoch, with unused node secrets and,
 * for each started leaf, both ratchets with their next generation, current secret and kept older
 * keys. The record is a version byte and the leaf count and policy as u32s. It continues with a
 * varint-counted list of node entries and a varint-counted list of leaf entries, each entry keyed
 * by a u32 index. Entries are written in map order and read back only in strictly increasing
 * order, so each tree has one encoding. Decoding checks the policy before reading entries, reports
 * a ratchet's own refusal ahead of generic malformation, and leaves structural checks to
 * SecretTree::from_parts.
 */
#include "mls/schedule/secret_tree_codec.h"

#include <optional>
#include <utility>

#include "mls/codec/codec.h"
#include "mls/common/reasons.h"
#include "mls/crypto/suite.h"
#include "mls/schedule/reasons.h"

namespace mls::schedule {
namespace {

using tree::LeafIndex;
using tree::NodeIndex;

// Layout: a u32 next generation, the secret, a varint count, then for each kept generation a u32
// followed by the raw key and nonce. Sizes are not written, so the reader must already know them.
void write_ratchet(codec::Writer& w, const HashRatchet& ratchet) {
  const auto& state = ratchet.state();
  w.u32(state.next_generation);
  w.raw(state.secret.view());
  w.varint(state.retained.size());
  for (const auto& [generation, keys] : state.retained) {
    w.u32(generation);
    w.raw(keys.key.view());
    w.raw(keys.nonce.view());
  }
}

// Takes exactly `size` bytes; on short input it fails and leaves `out` untouched.
bool read_secret(codec::Reader& r, std::size_t size, Secret& out) {
  BytesView view;
  if (!r.raw(size, view)) return false;
  out = Secret(view);
  return true;
}

// Reads `count` then calls `read_entry(index)` per entry, requiring strictly
// increasing u32 indices, each passed on as an `Index` (a leaf, a node or a
// plain number).
template <class Index = std::uint32_t, class ReadEntry>
bool read_indexed(codec::Reader& r, ReadEntry&& read_entry) {
  std::uint64_t count = 0;
  // Nothing is reserved from the count, so a huge count backed by few bytes fails at the first
  // short read.
  if (!r.varint(count)) return false;
  std::optional<std::uint32_t> previous;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint32_t index = 0;
    if (!r.u32(index)) return false;
    // Equal indices fail too, which rules out duplicate map keys and a second encoding of the same
    // entries.
    if (previous && index <= *previous) return r.fail(DecodeReason::out_of_order);
    // The index is checked against the previous one before its entry is read, and is recorded only
    // after the entry succeeds.
    if (!read_entry(Index{index})) return false;
    previous = index;
  }
  return true;
}

// A ratchet whose state its policy refuses leaves the reason in `refusal`.
std::optional<HashRatchet> read_ratchet(codec::Reader& r, RatchetPolicy policy, std::optional<Error>& refusal) {
  HashRatchet::State state;
  // The fields are read in write_ratchet's order.
  if (!r.u32(state.next_generation) || !read_secret(r, crypto::kHashSize, state.secret)) return std::nullopt;
  const bool ok = read_indexed(r, [&](std::uint32_t generation) {
    KeyAndNonce keys;
    if (!read_secret(r, crypto::kAeadKeySize, keys.key) || !read_secret(r, crypto::kAeadNonceSize, keys.nonce)) {
      return false;
    }
    // Also stops a hostile count early, before the window check below.
    if (state.retained.size() >= policy.max_behind) {
      // With max_behind 5, entries 1 to 5 fit and the sixth finds size 5 and is refused. The
      // reason goes to `refusal` so the caller can report it instead of generic malformation.
      refusal = fail(ScheduleReason::too_many_retained);
      return false;
    }
    state.retained.emplace(generation, std::move(keys));
    return true;
  });
  if (!ok) return std::nullopt;
  // from_state applies the rest of the policy, such as refusing kept generations outside the
  // window; its error also lands in `refusal`.
  auto ratchet = HashRatchet::from_state(std::move(state), policy);
  if (!ratchet) {
    refusal = ratchet.error();
    return std::nullopt;
  }
  return std::move(ratchet).value();
}

}  // namespace

// Returns a Secret because the record carries key material; map iteration gives the ascending
// indices that decode requires.
Secret encode_secret_tree(const SecretTree& tree) {
  codec::Writer w;
  w.u8(kSecretTreeRecordVersion);
  w.u32(tree.leaf_count());
  w.u32(tree.policy().max_behind);
  w.u32(tree.policy().max_ahead);
  w.varint(tree.node_secrets().size());
  for (const auto& [node, secret] : tree.node_secrets()) {
    w.u32(node.value);
    w.raw(secret.view());
  }
  w.varint(tree.ratchets().size());
  for (const auto& [leaf, pair] : tree.ratchets()) {
    w.u32(leaf.value);
    write_ratchet(w, pair.handshake);
    write_ratchet(w, pair.application);
  }
  return Secret(w.take());
}

Result<SecretTree> decode_secret_tree(BytesView record) {
  codec::Reader r(record);
  std::uint8_t version = 0;
  std::uint32_t leaf_count = 0;
  RatchetPolicy policy;
  // An empty record fails the u8 read, so it also reports unknown_version.
  if (!r.u8(version) || version != kSecretTreeRecordVersion) return fail(RecordReason::unknown_version);
  if (!r.u32(leaf_count) || !r.u32(policy.max_behind) || !r.u32(policy.max_ahead)) {
    return fail(RecordReason::malformed_secret_tree);
  }
  // The policy is checked first because read_ratchet relies on max_behind while reading kept keys.
  if (!is_valid(policy)) return fail(ScheduleReason::ratchet_policy);

  std::map<NodeIndex, Secret> node_secrets;
  // Any index is kept here; its range and nesting are left to from_parts.
  const bool nodes_ok = read_indexed<NodeIndex>(r, [&](NodeIndex node) {
    Secret secret;
    if (!read_secret(r, crypto::kHashSize, secret)) return false;
    node_secrets.emplace(node, std::move(secret));
    return true;
  });
  std::map<LeafIndex, LeafRatchets> ratchets;
  std::optional<Error> refusal;
  // The && skips the ratchet list once node reading has failed.
  const bool ratchets_ok = nodes_ok && read_indexed<LeafIndex>(r, [&](LeafIndex leaf) {
                             auto handshake = read_ratchet(r, policy, refusal);
                             if (!handshake) return false;
                             auto application = read_ratchet(r, policy, refusal);
                             if (!application) return false;
                             ratchets.emplace(leaf, LeafRatchets{std::move(*handshake), std::move(*application)});
                             return true;
                           });
  // A policy refusal takes precedence over the malformed report that its own false return would
  // otherwise cause.
  if (refusal) return *refusal;
  // finished() refuses any bytes left after the ratchet list.
  if (!ratchets_ok || !r.finished()) return fail(RecordReason::malformed_secret_tree);
  // from_parts still checks the leaf count, node ranges, overlap and coverage, so a record that
  // parses can still be refused.
  return SecretTree::from_parts(leaf_count, policy, std::move(node_secrets), std::move(ratchets));
}

}  // namespace mls::schedule
