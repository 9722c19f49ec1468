/*
 * Codecs for ratchet tree nodes and for the tree as an array of optional nodes. Each Node has a u8
 * tag choosing leaf or parent. The tree writer drops trailing blanks. The tree reader rejects a
 * node whose kind doesn't match its index parity, and a tree that is empty or ends in a blank.
 */
#include "mls/messages/tree_nodes.h"

#include "mls/codec/reasons.h"
#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const ParentNode& node) {
  w.opaque(node.encryption_key);
  w.opaque(node.parent_hash);
  // Unmerged leaves go through the leaf-list helper; on read the list is capped at kMaxTreeLeaves.
  detail::write_leaf_list(w, node.unmerged_leaves);
}

bool read(codec::Reader& r, ParentNode& node) {
  return r.opaque(node.encryption_key) && r.opaque(node.parent_hash) &&
         detail::read_leaf_list(r, node.unmerged_leaves, kMaxTreeLeaves);
}

void write(codec::Writer& w, const Node& node) {
  detail::write_u8_enum(w, node.type());
  std::visit([&](const auto& inner) { write(w, inner); }, node.content);
}

bool read(codec::Reader& r, Node& node) {
  NodeType type{};
  if (!detail::read_u8_enum(r, type, NodeType::leaf, NodeType::parent)) return false;
  // Read in place: a tree of thousands of nodes is decoded this way, and a
  // LeafNode is many vectors to move.
  if (type == NodeType::leaf) return read(r, node.content.emplace<LeafNode>());
  return read(r, node.content.emplace<ParentNode>());
}

void write(codec::Writer& w, const RatchetTree& tree) {
  std::size_t size = tree.size();
  while (size > 0 && !tree[size - 1]) --size;
  w.vector([&](codec::Writer& body) {
    for (std::size_t i = 0; i < size; ++i) {
      body.optional(tree[i], [](codec::Writer& out, const Node& node) { write(out, node); });
    }
  });
}

bool read(codec::Reader& r, RatchetTree& tree) {
  tree.clear();
  // The tree is cleared first so decoding replaces any earlier content. Each element is a presence
  // flag, then a node when present, capped at kMaxRatchetTreeNodes.
  const bool ok = codec::read_elements(r, sizeof(std::optional<Node>), kMaxRatchetTreeNodes, [&](codec::Reader& body) {
    bool present = false;
    if (!body.presence(present)) return false;
    if (!present) {
      tree.emplace_back();
      return true;
    }
    Node node;
    if (!read(body, node)) return false;
    // Leaves sit at even positions, parents at odd ones.
    const bool leaf_position = tree.size() % 2 == 0;
    if ((node.type() == NodeType::leaf) != leaf_position) return body.fail(DecodeReason::misplaced_node);
    tree.emplace_back(std::move(node));
    return true;
  });
  if (!ok) return false;
  // Matches the writer's trimming: a decoded tree must be non-empty and its last entry must be
  // present.
  if (tree.empty() || !tree.back()) return r.fail(DecodeReason::bad_tree_shape);
  return true;
}

Bytes encode(const RatchetTree& tree) { return detail::encode_with(tree); }

Result<RatchetTree> decode_ratchet_tree(BytesView data) { return detail::decode_with<RatchetTree>(data); }

}  // namespace mls
