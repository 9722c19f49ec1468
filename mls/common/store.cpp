/*
 * Keeps the records in one hash map keyed by byte strings. Lookups by view go through the
 * transparent hash, so a key is copied only when a new record is inserted. Replacing a record
 * moves a new Value over the old one, whose Secret wipes itself.
 */
#include "mls/common/store.h"

namespace mls {

Store Store::clone() const {
  Store copy;
  copy.records_.reserve(records_.size());
  // Each value is cloned into a Secret of its own. An encoded value shares the caller's text
  // rather than copying it.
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

std::optional<Bytes> Store::Value::public_range(std::size_t at, std::size_t size) const {
  if (decoded_ || public_ || decode_.text_unit == 0 || decode_.byte_unit == 0) {
    const BytesView all = public_bytes();
    if (at > all.size() || size > all.size() - at) return std::nullopt;
    const BytesView range = all.subspan(at, size);
    return Bytes(range.begin(), range.end());
  }
  // Example with base64 units (3 bytes, 4 characters): at 5 and size 4 give first unit 1 and 2
  // units. Text characters 4 to 11 decode to bytes 3 to 8, and skipping 2 leaves bytes 5 to 8.
  const std::size_t first_unit = at / decode_.byte_unit;
  const std::size_t units = (at + size + decode_.byte_unit - 1) / decode_.byte_unit - first_unit;
  const std::size_t from = first_unit * decode_.text_unit;
  // Past the end of the text, substr would throw; such a range lies outside the value.
  if (from > text_.size()) return std::nullopt;
  const std::string_view cut = text_.substr(from, units * decode_.text_unit);
  Bytes bytes(decode_.size(cut));
  decode_.decode(cut, bytes.data());
  const std::size_t skip = at - first_unit * decode_.byte_unit;
  // Near the end of the text the cut decodes fewer bytes, so a range reaching beyond the value
  // fails here.
  if (skip > bytes.size() || size > bytes.size() - skip) return std::nullopt;
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(skip),
               bytes.begin() + static_cast<std::ptrdiff_t>(skip + size));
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
