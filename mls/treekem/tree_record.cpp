#include "mls/treekem/tree_record.h"

#include "mls/codec/codec.h"
#include "mls/messages/limits.h"

namespace mls::treekem {
namespace {

constexpr std::uint32_t kMaxHashedLevel = 32;

bool skip_opaque(codec::Reader& r) {
  BytesView skipped;
  return r.opaque(skipped);
}

// A LeafNode's fields in wire order (RFC 9420 section 7.2), keeping views of
// the signature key and the credential.
bool skip_leaf(codec::Reader& r, RecordLeaf& leaf) {
  BytesView encryption_key;
  if (!r.opaque(encryption_key) || !r.opaque(leaf.signature_key)) return false;
  const std::size_t credential_start = r.position();
  std::uint16_t type = 0;
  if (!r.u16(type)) return false;
  if (type == static_cast<std::uint16_t>(CredentialType::basic)) {
    if (!r.opaque(leaf.identity)) return false;
  } else if (type == static_cast<std::uint16_t>(CredentialType::x509)) {
    if (!skip_opaque(r)) return false;  // the certificate chain
  } else {
    return r.fail();
  }
  leaf.credential_type = static_cast<CredentialType>(type);
  leaf.credential = r.consumed_since(credential_start);
  for (int list = 0; list < 5; ++list) {  // the capabilities
    if (!skip_opaque(r)) return false;
  }
  std::uint8_t source = 0;
  if (!r.u8(source)) return false;
  std::uint64_t lifetime = 0;
  switch (static_cast<LeafNodeSource>(source)) {
    case LeafNodeSource::key_package:
      if (!r.u64(lifetime) || !r.u64(lifetime)) return false;
      break;
    case LeafNodeSource::update:
      break;
    case LeafNodeSource::commit:
      if (!skip_opaque(r)) return false;  // parent_hash
      break;
    default:
      return r.fail();
  }
  return skip_opaque(r) && skip_opaque(r);  // extensions, signature
}

bool skip_parent(codec::Reader& r) {
  return skip_opaque(r) && skip_opaque(r) && skip_opaque(r);  // key, parent_hash, unmerged leaves
}

std::uint32_t leaves_for_width(std::size_t nodes) {
  std::uint32_t leaves = 1;
  while (tree::node_width(leaves) < nodes) leaves *= 2;
  return leaves;
}

}  // namespace

Bytes encode_tree_record(const PublicTree& tree, std::uint32_t lowest_hashed_level) {
  codec::Writer w;
  w.u8(kTreeRecordForm);
  tree.write(w);
  w.u8(static_cast<std::uint8_t>(lowest_hashed_level));
  tree.write_hashes(w, lowest_hashed_level);
  return w.take();
}

Result<PublicTree> decode_tree_record(BytesView record) {
  if (record.empty() || record[0] != kTreeRecordForm) return PublicTree::decode(record);
  codec::Reader r(record.subspan(1));
  RatchetTree nodes;
  std::uint8_t level = 0;
  BytesView hashes;
  if (!read(r, nodes) || !r.u8(level) || level > kMaxHashedLevel || !r.opaque(hashes) || !r.finished()) {
    return fail("malformed tree record");
  }
  auto tree = PublicTree::from_nodes(std::move(nodes));
  if (!tree.ok()) return tree.error();
  if (!tree->seed_hashes(level, hashes)) return fail("tree record hashes do not fit the tree");
  return tree;
}

Result<RecordLeaves> read_record_leaves(BytesView record) {
  const bool cached = !record.empty() && record[0] == kTreeRecordForm;
  codec::Reader r(cached ? record.subspan(1) : record);
  codec::Reader body{BytesView{}};
  if (!r.vector(body)) return fail("malformed tree record");
  RecordLeaves out;
  std::size_t count = 0;
  bool last_blank = true;
  while (!body.empty()) {
    if (count == kMaxRatchetTreeNodes) return fail("ratchet tree too large");
    const bool leaf_position = count % 2 == 0;
    bool present = false;
    if (!body.presence(present)) return fail("malformed tree record");
    if (present) {
      std::uint8_t type = 0;
      if (!body.u8(type) || type != static_cast<std::uint8_t>(leaf_position ? NodeType::leaf : NodeType::parent)) {
        return fail("malformed tree record");
      }
      if (leaf_position) {
        RecordLeaf leaf;
        leaf.index = static_cast<LeafIndex>(count / 2);
        if (!skip_leaf(body, leaf)) return fail("malformed tree record");
        out.leaves.push_back(leaf);
      } else if (!skip_parent(body)) {
        return fail("malformed tree record");
      }
    }
    last_blank = !present;
    ++count;
  }
  if (count == 0 || last_blank) return fail("ratchet tree is empty or ends in a blank node");
  out.leaf_count = leaves_for_width(count);
  if (cached) {
    std::uint8_t level = 0;
    BytesView hashes;
    if (!r.u8(level) || level > kMaxHashedLevel || !r.opaque(hashes) ||
        hashes.size() != nodes_at_or_above(out.leaf_count, level) * crypto::kHashSize) {
      return fail("malformed tree record");
    }
  }
  if (!r.finished()) return fail("malformed tree record");
  return out;
}

Result<Credential> decode_credential(const RecordLeaf& leaf) {
  codec::Reader r(leaf.credential);
  Credential credential;
  if (!read(r, credential) || !r.finished()) return fail("malformed credential");
  return credential;
}

}  // namespace mls::treekem
