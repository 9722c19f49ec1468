#include "mls/treekem/tree_record.h"

#include "mls/codec/codec.h"
#include "mls/common/reasons.h"
#include "mls/messages/limits.h"
#include "mls/treekem/reasons.h"

namespace mls::treekem {
namespace {

constexpr std::uint32_t kMaxHashedLevel = 32;

// A forward-only reader for the walk over the leaves, which does little but
// skip vectors: the header rules of codec::Reader (minimal headers only,
// lengths within the data), kept inline.
class Skipper {
 public:
  explicit Skipper(BytesView data) : begin_(data.data()), at_(begin_), end_(begin_ + data.size()) {}

  bool opaque(BytesView& out) {
    if (at_ == end_) return false;
    if (*at_ < 0x40) {  // a one-byte header, as most fields of a leaf have
      const std::size_t length = *at_;
      if (left() - 1 < length) return false;
      out = BytesView(at_ + 1, length);
      at_ += 1 + length;
      return true;
    }
    const unsigned prefix = *at_ >> 6;
    if (prefix == 3) return false;
    const std::size_t header = std::size_t{1} << prefix;
    if (left() < header) return false;
    std::uint64_t length = *at_ & 0x3fu;
    for (std::size_t i = 1; i < header; ++i) length = (length << 8) | at_[i];
    if ((header == 2 && length < (1u << 6)) || (header == 4 && length < (1u << 14))) return false;
    at_ += header;
    if (left() < length) return false;
    out = BytesView(at_, static_cast<std::size_t>(length));
    at_ += length;
    return true;
  }
  bool skip_opaque() {
    BytesView skipped;
    return opaque(skipped);
  }
  bool u8(std::uint8_t& v) {
    if (at_ == end_) return false;
    v = *at_++;
    return true;
  }
  bool u16(std::uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<std::uint16_t>((at_[0] << 8) | at_[1]);
    at_ += 2;
    return true;
  }
  bool skip(std::size_t n) {
    if (left() < n) return false;
    at_ += n;
    return true;
  }
  std::size_t position() const { return static_cast<std::size_t>(at_ - begin_); }
  BytesView since(std::size_t start) const { return BytesView(begin_ + start, position() - start); }
  bool empty() const { return at_ == end_; }

 private:
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  const std::uint8_t* begin_;
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

// A LeafNode's fields in wire order (RFC 9420 section 7.2), keeping views of
// the signature key and the credential.
bool skip_leaf(Skipper& r, RecordLeaf& leaf) {
  if (!r.skip_opaque() || !r.opaque(leaf.signature_key)) return false;  // encryption key, signature key
  const std::size_t credential_start = r.position();
  std::uint16_t type = 0;
  if (!r.u16(type)) return false;
  if (type == static_cast<std::uint16_t>(CredentialType::basic)) {
    if (!r.opaque(leaf.identity)) return false;
  } else if (type == static_cast<std::uint16_t>(CredentialType::x509)) {
    if (!r.skip_opaque()) return false;  // the certificate chain
  } else {
    return false;
  }
  leaf.credential_type = static_cast<CredentialType>(type);
  leaf.credential = r.since(credential_start);
  for (int list = 0; list < 5; ++list) {  // the capabilities
    if (!r.skip_opaque()) return false;
  }
  std::uint8_t source = 0;
  if (!r.u8(source)) return false;
  if (source == static_cast<std::uint8_t>(LeafNodeSource::key_package)) {
    if (!r.skip(16)) return false;  // lifetime
  } else if (source == static_cast<std::uint8_t>(LeafNodeSource::commit)) {
    if (!r.skip_opaque()) return false;  // parent_hash
  } else if (source != static_cast<std::uint8_t>(LeafNodeSource::update)) {
    return false;
  }
  return r.skip_opaque() && r.skip_opaque();  // extensions, signature
}

bool skip_parent(Skipper& r) {
  return r.skip_opaque() && r.skip_opaque() && r.skip_opaque();  // key, parent_hash, unmerged leaves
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
  // Kept with the tree, so that writing it back copies the nodes no commit
  // changed instead of encoding them field by field.
  auto kept = std::make_shared<const Bytes>(record.begin() + 1, record.end());
  codec::Reader r(*kept);
  PublicTree tree;
  std::uint8_t level = 0;
  BytesView hashes;
  if (!PublicTree::read(r, tree, kept) || !r.u8(level) || level > kMaxHashedLevel || !r.opaque(hashes) ||
      !r.finished()) {
    return fail(RecordReason::malformed_tree);
  }
  if (!tree.seed_hashes(level, hashes)) return fail(RecordReason::tree_hashes_misfit);
  return tree;
}

Result<RecordLeaves> read_record_leaves(BytesView record) {
  const bool cached = !record.empty() && record[0] == kTreeRecordForm;
  Skipper r(cached ? record.subspan(1) : record);
  BytesView nodes;
  if (!r.opaque(nodes)) return fail(RecordReason::malformed_tree);
  Skipper body(nodes);
  RecordLeaves out;
  // A leaf with its keys and signature takes well over this many bytes, so
  // the list is seldom regrown while the walk goes through a large tree.
  constexpr std::size_t kLeastLeafBytes = 128;
  out.leaves.reserve(nodes.size() / kLeastLeafBytes + 1);
  std::size_t count = 0;
  bool last_blank = true;
  while (!body.empty()) {
    if (count == kMaxRatchetTreeNodes) return fail(TreeReason::too_large);
    const bool leaf_position = count % 2 == 0;
    std::uint8_t present = 0;
    if (!body.u8(present) || present > 1) return fail(RecordReason::malformed_tree);
    if (present == 1) {
      std::uint8_t type = 0;
      if (!body.u8(type) || type != static_cast<std::uint8_t>(leaf_position ? NodeType::leaf : NodeType::parent)) {
        return fail(RecordReason::malformed_tree);
      }
      if (leaf_position) {
        // Filled in place: a copy of the finished leaf, written field by
        // field and read back whole, stalled on every leaf.
        RecordLeaf& leaf = out.leaves.emplace_back();
        leaf.index = LeafIndex{static_cast<std::uint32_t>(count / 2)};
        if (!skip_leaf(body, leaf)) return fail(RecordReason::malformed_tree);
      } else if (!skip_parent(body)) {
        return fail(RecordReason::malformed_tree);
      }
    }
    last_blank = present == 0;
    ++count;
  }
  if (count == 0 || last_blank) return fail(TreeReason::empty_or_blank_end);
  out.leaf_count = leaves_for_width(count);
  if (cached) {
    std::uint8_t level = 0;
    BytesView hashes;
    if (!r.u8(level) || level > kMaxHashedLevel || !r.opaque(hashes) ||
        hashes.size() != nodes_at_or_above(out.leaf_count, level) * crypto::kHashSize) {
      return fail(RecordReason::malformed_tree);
    }
  }
  if (!r.empty()) return fail(RecordReason::malformed_tree);
  return out;
}

Result<Credential> decode_credential(const RecordLeaf& leaf) {
  codec::Reader r(leaf.credential);
  Credential credential;
  if (!read(r, credential) || !r.finished()) return fail(RecordReason::malformed_tree);
  return credential;
}

}  // namespace mls::treekem
