#include "mls/treekem/tree_index.h"

#include <algorithm>

namespace mls::treekem {
namespace {

void count(std::map<std::uint16_t, std::uint32_t>& counts, std::uint16_t key, bool add) {
  if (add) {
    ++counts[key];
    return;
  }
  auto it = counts.find(key);
  if (it == counts.end()) return;
  if (--it->second == 0) counts.erase(it);
}

std::uint32_t lookup(const std::map<std::uint16_t, std::uint32_t>& counts, std::uint16_t key) {
  auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

}  // namespace

bool bytes_less(BytesView a, BytesView b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

std::vector<std::uint16_t> distinct(std::vector<std::uint16_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

void TreeIndex::insert(NodeIndex x, const Node& node) {
  if (const auto* leaf = std::get_if<LeafNode>(&node.content)) {
    encryption_keys_.emplace(leaf->encryption_key, x);
    signature_keys_.emplace(leaf->signature_key, tree::node_to_leaf(x));
    count(in_use_, static_cast<std::uint16_t>(leaf->credential.type()), true);
    for (auto type : distinct(leaf->capabilities.credentials)) count(supporters_, type, true);
  } else {
    encryption_keys_.emplace(std::get<ParentNode>(node.content).encryption_key, x);
  }
}

void TreeIndex::erase(NodeIndex x, const Node& node) {
  if (const auto* leaf = std::get_if<LeafNode>(&node.content)) {
    encryption_keys_.erase(KeyEntry(leaf->encryption_key, x));
    signature_keys_.erase(KeyEntry(leaf->signature_key, tree::node_to_leaf(x)));
    count(in_use_, static_cast<std::uint16_t>(leaf->credential.type()), false);
    for (auto type : distinct(leaf->capabilities.credentials)) count(supporters_, type, false);
  } else {
    encryption_keys_.erase(KeyEntry(std::get<ParentNode>(node.content).encryption_key, x));
  }
}

std::optional<std::uint32_t> TreeIndex::find(const KeySet& keys, BytesView key, std::optional<std::uint32_t> except) {
  const Bytes wanted(key.begin(), key.end());
  for (auto it = keys.lower_bound(KeyEntry(wanted, 0)); it != keys.end() && equal(it->first, wanted); ++it) {
    if (it->second != except) return it->second;
  }
  return std::nullopt;
}

std::optional<NodeIndex> TreeIndex::find_encryption_key(BytesView key, std::optional<NodeIndex> except) const {
  return find(encryption_keys_, key, except);
}

std::optional<LeafIndex> TreeIndex::find_signature_key(BytesView key, std::optional<LeafIndex> except) const {
  return find(signature_keys_, key, except);
}

bool TreeIndex::has_duplicates(const KeySet& keys) {
  return std::adjacent_find(keys.begin(), keys.end(),
                            [](const KeyEntry& a, const KeyEntry& b) { return equal(a.first, b.first); }) != keys.end();
}

bool TreeIndex::has_duplicate_keys() const {
  return has_duplicates(encryption_keys_) || has_duplicates(signature_keys_);
}

std::uint32_t TreeIndex::credential_users(std::uint16_t type) const { return lookup(in_use_, type); }
std::uint32_t TreeIndex::credential_supporters(std::uint16_t type) const { return lookup(supporters_, type); }

}  // namespace mls::treekem
