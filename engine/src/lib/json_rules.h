#pragma once

// The engine's JSON reading and writing rules around nlohmann::json: one
// value per line, whitespace space/tab/LF/CR only, no byte-order mark, at
// most 127 nested containers, strict UTF-8; written compact with object keys
// in byte order and only the escapes RFC 8259 requires.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::json;

inline constexpr int kMaxJsonDepth = 127;

std::optional<Json> parse_json_line(std::string_view line);
// Compact text; cannot fail (strings the engine writes are valid UTF-8, and
// any stray invalid byte would be replaced rather than thrown on).
std::string write_json(const Json& value);
void append_json(std::string& out, const Json& value);

}  // namespace engine
