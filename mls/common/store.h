#pragma once

// The key/value store that the group layer reads and writes. Keys and values
// are opaque byte strings; values often hold private keys, so they are kept
// in wiping buffers. One store serves one request and is dropped after it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "mls/common/bytes.h"
#include "mls/common/secret.h"

namespace mls {

class Store {
 public:
  // Later puts with an equal key replace the earlier value.
  void put(BytesView key, Secret value);
  void put(BytesView key, BytesView value) { put(key, Secret(value)); }
  const Secret* get(BytesView key) const;
  bool contains(BytesView key) const { return get(key) != nullptr; }
  void erase(BytesView key);
  std::size_t size() const { return records_.size(); }

  // Visits every record once, in no particular order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [key, value] : records_) visit(BytesView(key), value.view());
  }

 private:
  struct KeyHash {
    std::size_t operator()(const Bytes& key) const noexcept {
      return std::hash<std::string_view>{}(
          std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    }
  };
  std::unordered_map<Bytes, Secret, KeyHash> records_;
};

}  // namespace mls
