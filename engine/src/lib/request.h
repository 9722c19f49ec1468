#pragma once

// A request line after reading, and the readers of its keys. A key counts
// as absent when the request is not an object or the key is missing; a key
// read as a string counts as absent as well when its value is not a string.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/src/lib/json_reader.h"
#include "engine/src/lib/outcome.h"
#include "mls/common/bytes.h"
#include "mls/common/result.h"

namespace engine {

// A string value's bytes: in place in the line when the string holds no
// escape, else an unescaped copy.
class Text {
 public:
  explicit Text(json::Value string);
  std::string_view view() const { return owned_ ? std::string_view(*owned_) : in_place_; }
  std::size_t size() const { return view().size(); }

 private:
  std::string_view in_place_;
  std::optional<std::string> owned_;
};

// One request: the line's value and the last occurrence of each top-level
// key that an operation reads, found while the line was read, so no key
// lookup walks the line (and the state in it) again.
class Request {
 public:
  // Nothing when the line breaks a JSON rule. The line must outlive the
  // request and everything read from it.
  static std::optional<Request> read(std::string_view line);

  json::Value value() const { return value_; }
  std::optional<json::Value> member(std::string_view key) const;

 private:
  static constexpr std::array<std::string_view, 14> kKeys{
      "op",      "state",    "identity",         "last_resort", "group",     "key_package", "approved_identity",
      "approved_signature_key", "devices", "welcome", "approved_members", "plaintext", "context", "ciphertext"};
  friend class TopLevelKeys;

  json::Value value_;
  std::array<std::optional<json::Value>, kKeys.size()> members_;
};

// Looks a key up in an object value; the last member with the key counts.
std::optional<json::Value> member(json::Value object, std::string_view key);

// The string's bytes, or "Missing <key>".
Outcome<Text> field(const Request& request, std::string_view key);
Outcome<Text> field(json::Value object, std::string_view key);
// The string base64-decoded; "Missing <key>" or "MLS operation rejected".
Outcome<mls::Bytes> decode(const Request& request, std::string_view key);
Outcome<mls::Bytes> decode(json::Value object, std::string_view key);

inline mls::BytesView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline mls::BytesView bytes_of(const Text& text) { return bytes_of(text.view()); }

// The one mapping of every MLS failure: the reason is dropped.
Failure err(const mls::Error&);
Failure rejected();

// Unwraps an mls::Result, or ends the enclosing function with err().
#define ENGINE_MLS(var, expr)                      \
  auto var##_result_ = (expr);                     \
  if (!var##_result_.ok()) return ::engine::err(var##_result_.error()); \
  auto var = std::move(var##_result_).value()

}  // namespace engine
