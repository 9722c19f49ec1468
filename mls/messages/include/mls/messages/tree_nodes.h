#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/messages/leaf_node.h"
#include "mls/tree/tree_math.h"

namespace mls {

// ParentNode (RFC 9420 section 7.1).
struct ParentNode {
  Bytes encryption_key;
  Bytes parent_hash;
  std::vector<tree::LeafIndex> unmerged_leaves;
  bool operator==(const ParentNode&) const = default;
};

enum class NodeType : std::uint8_t { leaf = 1, parent = 2 };

struct Node {
  std::variant<LeafNode, ParentNode> content;

  NodeType type() const {
    return std::holds_alternative<LeafNode>(content) ? NodeType::leaf : NodeType::parent;
  }
  bool operator==(const Node&) const = default;
};

// The ratchet_tree extension payload (RFC 9420 section 12.4.3.3): nodes in
// array order, blank nodes as nullopt, trailing blanks left out.
using RatchetTree = std::vector<std::optional<Node>>;

void write(codec::Writer& w, const ParentNode& node);
bool read(codec::Reader& r, ParentNode& node);
void write(codec::Writer& w, const Node& node);
// On failure `node` holds whatever was read so far.
bool read(codec::Reader& r, Node& node);

// Writing drops trailing blank nodes, so a full in-memory array can be passed.
void write(codec::Writer& w, const RatchetTree& tree);
// Refuses an empty tree, a tree whose last node is blank, and a leaf at an
// odd (parent) position or a parent at an even (leaf) position.
bool read(codec::Reader& r, RatchetTree& tree);
Bytes encode(const RatchetTree& tree);
Result<RatchetTree> decode_ratchet_tree(BytesView data);

}  // namespace mls
