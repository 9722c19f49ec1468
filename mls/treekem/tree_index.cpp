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

namespace {

// A key's first eight bytes as a number, zero-padded, in the keys' byte-wise
// order: sorting by it first compares numbers held in the array rather than
// reading each key where it lies in its node.
struct Prefixed {
  std::uint64_t prefix;
  std::pair<BytesView, std::uint32_t> entry;
};

std::uint64_t prefix_of(BytesView key) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < key.size() ? key[i] : 0);
  return v;
}

template <class Less>
void sort_by_prefix(std::vector<std::pair<BytesView, std::uint32_t>>& entries, Less less) {
  std::vector<Prefixed> sorted;
  sorted.reserve(entries.size());
  for (const auto& e : entries) sorted.push_back({prefix_of(e.first), e});
  std::sort(sorted.begin(), sorted.end(), [&less](const Prefixed& a, const Prefixed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return less(a.entry, b.entry);
  });
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = sorted[i].entry;
}

}  // namespace

TreeIndex TreeIndex::of(std::span<const std::shared_ptr<const Node>> nodes) {
  auto base = std::make_shared<Base>();
  base->encryption_keys.reserve(nodes.size());
  base->signature_keys.reserve(nodes.size() / 2 + 1);
  base->holds.reserve(nodes.size());
  TreeIndex out;
  Tables& t = out.writable();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (!nodes[i]) continue;
    base->holds.push_back(nodes[i]);
    const NodeIndex x{static_cast<std::uint32_t>(i)};
    if (const auto* leaf = std::get_if<LeafNode>(&nodes[i]->content)) {
      base->encryption_keys.emplace_back(leaf->encryption_key, x.value);
      base->signature_keys.emplace_back(leaf->signature_key, tree::to_leaf(x).value);
      count(t.in_use, static_cast<std::uint16_t>(leaf->credential.type()), true);
      count_distinct(t.supporters, leaf->capabilities.credentials, true);
    } else {
      base->encryption_keys.emplace_back(std::get<ParentNode>(nodes[i]->content).encryption_key, x.value);
    }
  }
  sort_by_prefix(base->encryption_keys, KeyEntryLess{});
  sort_by_prefix(base->signature_keys, KeyEntryLess{});
  t.encryption_keys.base = &base->encryption_keys;
  t.signature_keys.base = &base->signature_keys;
  t.base = std::move(base);
  return out;
}

void TreeIndex::Keys::insert(const KeyEntry& entry) {
  // A key of the base taken out and put back is in the base again.
  if (removed.erase(entry) == 0) added.insert(entry);
}

void TreeIndex::Keys::erase(const KeyEntry& entry) {
  if (added.erase(entry) > 0 || base == nullptr) return;
  // The base's own entry goes into `removed`: it views a node the base
  // holds, while `entry` may view an equal node that is about to go.
  const auto it = std::lower_bound(base->begin(), base->end(), entry, KeyEntryLess{});
  if (it != base->end() && !KeyEntryLess{}(entry, *it)) removed.insert(*it);
}

std::optional<std::uint32_t> TreeIndex::Keys::find(BytesView key, std::optional<std::uint32_t> except) const {
  // The lowest index holding `key` other than `except`, as one sorted table
  // would give it: the first of the base's and the first of the added.
  std::optional<std::uint32_t> found;
  if (base != nullptr) {
    for (auto it = std::lower_bound(base->begin(), base->end(), KeyEntry(key, 0), KeyEntryLess{});
         it != base->end() && equal(it->first, key); ++it) {
      if (it->second != except && !removed.contains(*it)) {
        found = it->second;
        break;
      }
    }
  }
  for (auto it = added.lower_bound(KeyEntry(key, 0)); it != added.end() && equal(it->first, key); ++it) {
    if (it->second != except) {
      if (!found || it->second < *found) found = it->second;
      break;
    }
  }
  return found;
}

bool TreeIndex::Keys::has_duplicates() const {
  // The base's entries still in and the added ones, merged in key order:
  // a duplicate is two neighbours with one key.
  const KeyEntry* previous = nullptr;
  auto visit = [&previous](const KeyEntry& entry) {
    const bool same = previous != nullptr && equal(previous->first, entry.first);
    previous = &entry;
    return same;
  };
  auto b = base != nullptr ? base->begin() : KeyArray::const_iterator{};
  const auto b_end = base != nullptr ? base->end() : KeyArray::const_iterator{};
  auto a = added.begin();
  for (;;) {
    while (b != b_end && removed.contains(*b)) ++b;
    const bool base_left = b != b_end;
    const bool added_left = a != added.end();
    if (!base_left && !added_left) return false;
    if (base_left && (!added_left || KeyEntryLess{}(*b, *a))) {
      if (visit(*b++)) return true;
    } else if (visit(*a++)) {
      return true;
    }
  }
}

void TreeIndex::insert(NodeIndex x, const Node& node) {
  Tables& t = writable();
  if (const auto* leaf = std::get_if<LeafNode>(&node.content)) {
    t.encryption_keys.insert(KeyEntry(leaf->encryption_key, x.value));
    t.signature_keys.insert(KeyEntry(leaf->signature_key, tree::to_leaf(x).value));
    count(t.in_use, static_cast<std::uint16_t>(leaf->credential.type()), true);
    count_distinct(t.supporters, leaf->capabilities.credentials, true);
  } else {
    t.encryption_keys.insert(KeyEntry(std::get<ParentNode>(node.content).encryption_key, x.value));
  }
}

void TreeIndex::erase(NodeIndex x, const Node& node) {
  Tables& t = writable();
  if (const auto* leaf = std::get_if<LeafNode>(&node.content)) {
    t.encryption_keys.erase(KeyEntry(leaf->encryption_key, x.value));
    t.signature_keys.erase(KeyEntry(leaf->signature_key, tree::to_leaf(x).value));
    count(t.in_use, static_cast<std::uint16_t>(leaf->credential.type()), false);
    count_distinct(t.supporters, leaf->capabilities.credentials, false);
  } else {
    t.encryption_keys.erase(KeyEntry(std::get<ParentNode>(node.content).encryption_key, x.value));
  }
}

std::optional<NodeIndex> TreeIndex::find_encryption_key(BytesView key, std::optional<NodeIndex> except) const {
  // The tables hold bare indices; the node and leaf kinds part here.
  const auto found = tables().encryption_keys.find(key, except ? std::optional(except->value) : std::nullopt);
  return found ? std::optional(NodeIndex{*found}) : std::nullopt;
}

std::optional<LeafIndex> TreeIndex::find_signature_key(BytesView key, std::optional<LeafIndex> except) const {
  const auto found = tables().signature_keys.find(key, except ? std::optional(except->value) : std::nullopt);
  return found ? std::optional(LeafIndex{*found}) : std::nullopt;
}

bool TreeIndex::has_duplicate_keys() const {
  return tables().encryption_keys.has_duplicates() || tables().signature_keys.has_duplicates();
}

std::uint32_t TreeIndex::credential_users(std::uint16_t type) const { return lookup(tables().in_use, type); }
std::uint32_t TreeIndex::credential_supporters(std::uint16_t type) const {
  return lookup(tables().supporters, type);
}
const std::map<std::uint16_t, std::uint32_t>& TreeIndex::credentials_in_use() const { return tables().in_use; }

}  // namespace mls::treekem
