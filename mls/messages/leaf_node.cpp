/*
 * Encodes and decodes a LeafNode with its Capabilities and Lifetime parts, and builds the
 * LeafNodeTBS signing input. write_leaf_body emits everything before the signature; write appends
 * the signature, while leaf_node_tbs appends the group id and leaf index instead. The source byte
 * selects the optional part that follows: a lifetime for key_package, a parent hash for commit,
 * nothing for update. Reading mirrors this order and also refuses a leaf whose encoding exceeds
 * kMaxLeafNodeSize.
 */
#include "mls/messages/leaf_node.h"

#include "mls/codec/reasons.h"
#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {
namespace {

// Everything of LeafNode and LeafNodeTBS up to and including the extensions.
void write_leaf_body(codec::Writer& w, const LeafNode& leaf) {
  w.opaque(leaf.encryption_key);
  w.opaque(leaf.signature_key);
  write(w, leaf.credential);
  write(w, leaf.capabilities);
  detail::write_u8_enum(w, leaf.leaf_node_source);
  // This switch must stay in step with the one in read below, or every field after the source
  // would be misaligned on a round trip.
  switch (leaf.leaf_node_source) {
    case LeafNodeSource::key_package:
      write(w, leaf.lifetime);
      break;
    case LeafNodeSource::update:
      break;
    case LeafNodeSource::commit:
      w.opaque(leaf.parent_hash);
      break;
  }
  write(w, leaf.extensions);
}

}  // namespace

void write(codec::Writer& w, const Capabilities& caps) {
  detail::write_u16_list(w, caps.versions);
  detail::write_u16_list(w, caps.cipher_suites);
  detail::write_u16_list(w, caps.extensions);
  detail::write_u16_list(w, caps.proposals);
  detail::write_u16_list(w, caps.credentials);
}

bool read(codec::Reader& r, Capabilities& caps) {
  // Each of the five lists is capped at kMaxCapabilityValues elements and is read in the same
  // order that write emits them.
  return detail::read_u16_list(r, caps.versions, kMaxCapabilityValues) &&
         detail::read_u16_list(r, caps.cipher_suites, kMaxCapabilityValues) &&
         detail::read_u16_list(r, caps.extensions, kMaxCapabilityValues) &&
         detail::read_u16_list(r, caps.proposals, kMaxCapabilityValues) &&
         detail::read_u16_list(r, caps.credentials, kMaxCapabilityValues);
}

void write(codec::Writer& w, const Lifetime& lifetime) {
  w.u64(lifetime.not_before);
  w.u64(lifetime.not_after);
}

bool read(codec::Reader& r, Lifetime& lifetime) { return r.u64(lifetime.not_before) && r.u64(lifetime.not_after); }

void write(codec::Writer& w, const LeafNode& leaf) {
  write_leaf_body(w, leaf);
  w.opaque(leaf.signature);
}

bool read(codec::Reader& r, LeafNode& leaf) {
  // Reset first so that a reused LeafNode carries no stale lifetime or parent hash from a
  // different source.
  leaf = LeafNode{};
  const std::size_t start = r.position();
  if (!r.opaque(leaf.encryption_key) || !r.opaque(leaf.signature_key) || !read(r, leaf.credential) ||
      !read(r, leaf.capabilities) ||
      !detail::read_u8_enum(r, leaf.leaf_node_source, LeafNodeSource::key_package, LeafNodeSource::commit)) {
    return false;
  }
  bool ok = true;
  switch (leaf.leaf_node_source) {
    case LeafNodeSource::key_package:
      ok = read(r, leaf.lifetime);
      break;
    case LeafNodeSource::update:
      break;
    case LeafNodeSource::commit:
      ok = r.opaque(leaf.parent_hash);
      break;
  }
  if (!ok || !read(r, leaf.extensions) || !r.opaque(leaf.signature)) return false;
  // The size is measured from start across the whole encoding, signature included, and too_large
  // is reported only after every field has parsed.
  return r.position() - start <= kMaxLeafNodeSize || r.fail(DecodeReason::too_large);
}

Bytes encode(const LeafNode& leaf) { return detail::encode_with(leaf); }

Result<LeafNode> decode_leaf_node(BytesView data) { return detail::decode_with<LeafNode>(data); }

Bytes leaf_node_tbs(const LeafNode& leaf, BytesView group_id, tree::LeafIndex leaf_index) {
  codec::Writer w;
  write_leaf_body(w, leaf);
  // Key package leaves are signed without group context, so their TBS is the body alone.
  if (leaf.leaf_node_source != LeafNodeSource::key_package) {
    w.opaque(group_id);
    w.u32(leaf_index.value);
  }
  return w.take();
}

}  // namespace mls
