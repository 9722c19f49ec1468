#include "engine/src/lib/request.h"

#include <string>

#include "engine/src/lib/base64.h"
#include "engine/src/lib/errors.h"

namespace engine {

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto& object = value.get_ref<const Json::object_t&>();
  auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &it->second;
}

Outcome<std::string_view> field(const Json& value, std::string_view key) {
  const Json* found = member(value, key);
  if (found == nullptr || !found->is_string()) return Failure{"Missing " + std::string(key)};
  return std::string_view(found->get_ref<const std::string&>());
}

Outcome<mls::Bytes> decode(const Json& value, std::string_view key) {
  auto text = field(value, key);
  if (!text.ok()) return text.failure();
  auto bytes = base64_decode(*text);
  if (!bytes) return rejected();
  return std::move(*bytes);
}

Failure err(const mls::Error&) { return rejected(); }
Failure rejected() { return Failure{text::kRejected}; }

}  // namespace engine
