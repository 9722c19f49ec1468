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

// Big-endian, so that numeric order is byte-wise order.
std::uint64_t first_eight(BytesView bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | bytes[i];
  return v;
}

// Adds or takes away one count for each distinct value of `types`. Lists
// are short, so a repeat is looked for among the values before it; a long
// list is sorted instead, so that its length cannot make this quadratic.
void count_distinct(std::map<std::uint16_t, std::uint32_t>& counts, const std::vector<std::uint16_t>& types,
                    bool add) {
  constexpr std::size_t kShortList = 16;
  if (types.size() > kShortList) {
    for (auto type : distinct(types)) count(counts, type, add);
    return;
  }
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (std::find(types.begin(), types.begin() + static_cast<std::ptrdiff_t>(i), types[i]) ==
        types.begin() + static_cast<std::ptrdiff_t>(i)) {
      count(counts, types[i], add);
    }
  }
}

}  // namespace

bool bytes_less(BytesView a, BytesView b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Keys are random: their first eight bytes nearly always decide, and a
  // loaded tree's index sorts tens of thousands of them.
  if (n >= 8) {
    const std::uint64_t x = first_eight(a);
    const std::uint64_t y = first_eight(b);
    if (x != y) return x < y;
    i = 8;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return a.size() < b.size();
}

std::vector<std::uint16_t> distinct(std::vector<std::uint16_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

const TreeIndex::Tables& TreeIndex::no_tables() {
  static const Tables empty;
  return empty;
}

TreeIndex::Tables& TreeIndex::writable() {
  // use_count() is exact when it says 1: only this index holds the tables,
  // and no other thread can take a copy without going through it.
  if (!tables_) {
    tables_ = std::make_shared<Tables>();
  } else if (tables_.use_count() > 1) {
    tables_ = std::make_shared<Tables>(*tables_);
  }
  return *tables_;
}

TreeIndex TreeIndex::of(std::span<const std::shared_ptr<const Node>> nodes) {
  std::vector<KeyEntry> encryption_keys;
  std::vector<KeyEntry> signature_keys;
  encryption_keys.reserve(nodes.size());
  signature_keys.reserve(nodes.size() / 2 + 1);
  TreeIndex out;
  Tables& t = out.writable();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i]) continue;
    const auto x = static_cast<NodeIndex>(i);
    if (const auto* leaf = std::get_if<LeafNode>(&nodes[i]->content)) {
      encryption_keys.emplace_back(leaf->encryption_key, x);
      signature_keys.emplace_back(leaf->signature_key, tree::node_to_leaf(x));
      count(t.in_use, static_cast<std::uint16_t>(leaf->credential.type()), true);
      count_distinct(t.supporters, leaf->capabilities.credentials, true);
    } else {
      encryption_keys.emplace_back(std::get<ParentNode>(nodes[i]->content).encryption_key, x);
    }
  }
  // Sorted input goes into a set at the end, without a search per entry.
  std::sort(encryption_keys.begin(), encryption_keys.end(), KeyEntryLess{});
  std::sort(signature_keys.begin(), signature_keys.end(), KeyEntryLess{});
  t.encryption_keys.insert(encryption_keys.begin(), encryption_keys.end());
  t.signature_keys.insert(signature_keys.begin(), signature_keys.end());
  return out;
}

void TreeIndex::insert(NodeIndex x, const Node& node) {
  Tables& t = writable();
  if (const auto* leaf = std::get_if<LeafNode>(&node.content)) {
    t.encryption_keys.emplace(leaf->encryption_key, x);
    t.signature_keys.emplace(leaf->signature_key, tree::node_to_leaf(x));
    count(t.in_use, static_cast<std::uint16_t>(leaf->credential.type()), true);
    count_distinct(t.supporters, leaf->capabilities.credentials, true);
  } else {
    t.encryption_keys.emplace(std::get<ParentNode>(node.content).encryption_key, x);
  }
}

void TreeIndex::erase(NodeIndex x, const Node& node) {
  Tables& t = writable();
  if (const auto* leaf = std::get_if<LeafNode>(&node.content)) {
    t.encryption_keys.erase(KeyEntry(leaf->encryption_key, x));
    t.signature_keys.erase(KeyEntry(leaf->signature_key, tree::node_to_leaf(x)));
    count(t.in_use, static_cast<std::uint16_t>(leaf->credential.type()), false);
    count_distinct(t.supporters, leaf->capabilities.credentials, false);
  } else {
    t.encryption_keys.erase(KeyEntry(std::get<ParentNode>(node.content).encryption_key, x));
  }
}

std::optional<std::uint32_t> TreeIndex::find(const KeySet& keys, BytesView key, std::optional<std::uint32_t> except) {
  for (auto it = keys.lower_bound(KeyEntry(key, 0)); it != keys.end() && equal(it->first, key); ++it) {
    if (it->second != except) return it->second;
  }
  return std::nullopt;
}

std::optional<NodeIndex> TreeIndex::find_encryption_key(BytesView key, std::optional<NodeIndex> except) const {
  return find(tables().encryption_keys, key, except);
}

std::optional<LeafIndex> TreeIndex::find_signature_key(BytesView key, std::optional<LeafIndex> except) const {
  return find(tables().signature_keys, key, except);
}

bool TreeIndex::has_duplicates(const KeySet& keys) {
  return std::adjacent_find(keys.begin(), keys.end(),
                            [](const KeyEntry& a, const KeyEntry& b) { return equal(a.first, b.first); }) != keys.end();
}

bool TreeIndex::has_duplicate_keys() const {
  return has_duplicates(tables().encryption_keys) || has_duplicates(tables().signature_keys);
}

std::uint32_t TreeIndex::credential_users(std::uint16_t type) const { return lookup(tables().in_use, type); }
std::uint32_t TreeIndex::credential_supporters(std::uint16_t type) const {
  return lookup(tables().supporters, type);
}
const std::map<std::uint16_t, std::uint32_t>& TreeIndex::credentials_in_use() const { return tables().in_use; }

}  // namespace mls::treekem
