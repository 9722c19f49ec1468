#pragma once

// Readers of request keys. A key counts as absent when the request is not an
// object, when the key is missing, or when its value is not a string.

#include <string_view>

#include "engine/src/lib/json_rules.h"
#include "engine/src/lib/outcome.h"
#include "mls/common/bytes.h"
#include "mls/common/result.h"

namespace engine {

// The string's UTF-8 bytes in place, or "Missing <key>".
Outcome<std::string_view> field(const Json& value, std::string_view key);
// The string base64-decoded; "Missing <key>" or "MLS operation rejected".
Outcome<mls::Bytes> decode(const Json& value, std::string_view key);
// Looks a key up in an object; null when absent or not an object.
const Json* member(const Json& value, std::string_view key);

inline mls::BytesView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The one mapping of every MLS failure: the reason is dropped.
Failure err(const mls::Error&);
Failure rejected();

// Unwraps an mls::Result, or ends the enclosing function with err().
#define ENGINE_MLS(var, expr)                      \
  auto var##_result_ = (expr);                     \
  if (!var##_result_.ok()) return ::engine::err(var##_result_.error()); \
  auto var = std::move(var##_result_).value()

}  // namespace engine
