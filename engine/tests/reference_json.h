#pragma once

// The engine's first JSON reader, built on nlohmann::json, kept as the
// oracle that the engine's own reader is held against (tests and the
// differential fuzz target) and as the tests' way to take replies apart.
// It follows the same rules: one value per line, whitespace space/tab/LF/CR
// only, no byte-order mark, at most 127 nested containers, strict UTF-8, no
// NUL anywhere; and writes compact text with object keys in byte order and
// only the escapes RFC 8259 requires.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/lib/private_state.h"

namespace engine::reference {

using Json = nlohmann::json;

std::optional<Json> parse_line(std::string_view line);
std::string write(const Json& value);

// A state as the first reader read it from a tree: every field, and the
// storage texts unchecked.
struct State {
  std::uint32_t version = 0;
  DeviceCredential credential;
  SigningKeyPair signer;
  std::vector<std::pair<std::string, std::string>> storage;
};
std::optional<State> read_state(const Json& value);

}  // namespace engine::reference
