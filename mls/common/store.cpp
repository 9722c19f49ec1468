#include "mls/common/store.h"

namespace mls {

Store Store::clone() const {
  Store copy;
  copy.records_.reserve(records_.size());
  for (const auto& [key, value] : records_) copy.records_.emplace(key, value.clone());
  return copy;
}

void Store::put(BytesView key, Secret value) {
  auto it = records_.find(key);
  if (it != records_.end()) {
    it->second = Value(std::move(value));
    return;
  }
  records_.emplace(Bytes(key.begin(), key.end()), Value(std::move(value)));
}

void Store::put_encoded(BytesView key, std::string_view text, Decoder decode) {
  auto it = records_.find(key);
  if (it != records_.end()) {
    it->second = Value(text, decode);
    return;
  }
  records_.emplace(Bytes(key.begin(), key.end()), Value(text, decode));
}

const Secret* Store::get(BytesView key) const {
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second.bytes();
}

std::optional<BytesView> Store::get_public(BytesView key) const {
  auto it = records_.find(key);
  if (it == records_.end()) return std::nullopt;
  return it->second.public_bytes();
}

const Store::Value* Store::held(BytesView key) const {
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

void Store::erase(BytesView key) {
  auto it = records_.find(key);
  if (it != records_.end()) records_.erase(it);
}

}  // namespace mls
