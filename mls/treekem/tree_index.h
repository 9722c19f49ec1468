#pragma once

// Lookup tables over a ratchet tree's nodes, kept up to date on every change
// so that uniqueness and credential checks cost O(log n) instead of a scan:
// a commit adding thousands of members must not be quadratic.
//
// Ordered containers on purpose: peers choose the keys, and a hash table
// with a fixed seed could be driven into collisions.
//
// Copy-on-write: copying an index shares its tables, and the first change
// through a copy that still shares them copies them. A commit copies the
// tree of a large group and then changes a few nodes, so it pays for one
// copy of the tables at most, not one per copy of the tree. A copy may be
// changed on another thread than the one it was copied from: a shared
// table is never written.
//
// The tables hold views of the keys inside the nodes, not copies: a tree's
// nodes are immutable, and a tree takes a node out of its index before it
// lets go of it, so every view is of a node that the trees sharing the
// tables still hold.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/messages/tree_nodes.h"
#include "mls/tree/tree_math.h"

namespace mls::treekem {

using tree::LeafIndex;
using tree::NodeIndex;

// Byte-wise order of keys. Written out because GCC 12 mistakes the inlined
// std::vector comparison for an out-of-bounds memcmp under -Werror.
bool bytes_less(BytesView a, BytesView b);

class TreeIndex {
 public:
  // The index of a whole tree's nodes (in array order, null when blank) at
  // once: sorted in bulk, not node by node.
  static TreeIndex of(std::span<const std::shared_ptr<const Node>> nodes);

  // `node` must be the one the tree holds at `x`, until erased.
  void insert(NodeIndex x, const Node& node);
  void erase(NodeIndex x, const Node& node);

  // A node other than `except` whose encryption key is `key`.
  std::optional<NodeIndex> find_encryption_key(BytesView key, std::optional<NodeIndex> except = {}) const;
  // A leaf other than `except` whose signature key is `key`.
  std::optional<LeafIndex> find_signature_key(BytesView key, std::optional<LeafIndex> except = {}) const;
  // True when two nodes share an encryption key or two leaves a signature key.
  bool has_duplicate_keys() const;

  // Members whose credential is of `type`, and members listing `type` among
  // their supported credential types.
  std::uint32_t credential_users(std::uint16_t type) const;
  std::uint32_t credential_supporters(std::uint16_t type) const;
  // Credential types in use, with how many members use each.
  const std::map<std::uint16_t, std::uint32_t>& credentials_in_use() const;

 private:
  using KeyEntry = std::pair<BytesView, std::uint32_t>;
  struct KeyEntryLess {
    bool operator()(const KeyEntry& a, const KeyEntry& b) const {
      if (bytes_less(a.first, b.first)) return true;
      if (bytes_less(b.first, a.first)) return false;
      return a.second < b.second;
    }
  };
  using KeySet = std::set<KeyEntry, KeyEntryLess>;
  static std::optional<std::uint32_t> find(const KeySet& keys, BytesView key, std::optional<std::uint32_t> except);
  static bool has_duplicates(const KeySet& keys);

  struct Tables {
    KeySet encryption_keys;  // (key, node index)
    KeySet signature_keys;   // (key, leaf index)
    std::map<std::uint16_t, std::uint32_t> in_use;
    std::map<std::uint16_t, std::uint32_t> supporters;
  };
  static const Tables& no_tables();
  const Tables& tables() const { return tables_ ? *tables_ : no_tables(); }
  // The tables, copied first if another index shares them.
  Tables& writable();

  std::shared_ptr<Tables> tables_;  // null while empty
};

// Distinct values of a list, sorted; capability lists may repeat values.
std::vector<std::uint16_t> distinct(std::vector<std::uint16_t> values);

}  // namespace mls::treekem
