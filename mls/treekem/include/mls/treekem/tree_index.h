#pragma once

// Lookup tables over a ratchet tree's nodes, kept up to date on every change
// so that uniqueness and credential checks cost O(log n) instead of a scan:
// a commit adding thousands of members must not be quadratic.
//
// Ordered containers on purpose: peers choose the keys, and a hash table
// with a fixed seed could be driven into collisions.
//
// Copy-on-write: copying an index shares its tables, and the first change
// through a copy that still shares them copies them. A copy may be changed
// on another thread than the one it was copied from: a shared table is never
// written.
//
// A loaded tree's keys are sorted once into an array that is never changed
// and is shared by every copy; changes after that sit in small sets beside
// it (keys added, keys of the array taken out). A commit copies the tree of
// a large group and changes a few nodes, so its copy of the tables is the
// few changes, not the group's keys.
//
// The tables hold views of the keys inside the nodes, not copies. The array
// holds the nodes it was built from, so its views stay valid after a tree
// lets go of a node; for the added keys, a tree takes a node out of its
// index before it lets go of it, so every view is of a node that the trees
// sharing the tables still hold.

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

// Byte-wise order of keys: negative, zero or positive as `a` sorts before,
// with or after `b`. Written out because GCC 12 mistakes the inlined
// std::vector comparison for an out-of-bounds memcmp under -Werror; inline,
// as sorting a large tree's keys calls it hundreds of thousands of times and
// random keys nearly always differ in their first byte.
inline int bytes_compare(BytesView a, BytesView b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
inline bool bytes_less(BytesView a, BytesView b) { return bytes_compare(a, b) < 0; }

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
      const int order = bytes_compare(a.first, b.first);
      return order != 0 ? order < 0 : a.second < b.second;
    }
  };
  using KeySet = std::set<KeyEntry, KeyEntryLess>;
  using KeyArray = std::vector<KeyEntry>;  // sorted by KeyEntryLess

  // The keys as the tree was loaded, never changed once built.
  struct Base {
    KeyArray encryption_keys;
    KeyArray signature_keys;
    std::vector<std::shared_ptr<const Node>> holds;  // the nodes viewed
  };
  // One kind of key: the base's array with the changes since.
  struct Keys {
    const KeyArray* base = nullptr;  // inside Tables::base; null without one
    KeySet added;                     // not in the base
    KeySet removed;                   // in the base, taken out
    void insert(const KeyEntry& entry);
    void erase(const KeyEntry& entry);
    std::optional<std::uint32_t> find(BytesView key, std::optional<std::uint32_t> except) const;
    bool has_duplicates() const;
  };

  struct Tables {
    std::shared_ptr<const Base> base;
    Keys encryption_keys;  // (key, node index)
    Keys signature_keys;   // (key, leaf index)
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
