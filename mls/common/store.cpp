#include "mls/common/store.h"

namespace mls {

void Store::put(BytesView key, Secret value) {
  Bytes k(key.begin(), key.end());
  records_.insert_or_assign(std::move(k), std::move(value));
}

const Secret* Store::get(BytesView key) const {
  auto it = records_.find(Bytes(key.begin(), key.end()));
  return it == records_.end() ? nullptr : &it->second;
}

void Store::erase(BytesView key) { records_.erase(Bytes(key.begin(), key.end())); }

}  // namespace mls
