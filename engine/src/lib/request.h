#pragma once

// A request line after reading, and the readers of its keys. A key counts
// as absent when the request is not an object or the key is missing; a key
// read as a string counts as absent as well when its value is not a string.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "src/lib/json_reader.h"
#include "src/lib/outcome.h"
#include "src/lib/storage_scan.h"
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
  // The storage of a "state" object, scanned while the line was read (the
  // last one met, in its plain form only); restore() takes it when it is the
  // storage it reads. Null when there is none or it was taken.
  PrescannedStorage* prescanned_storage() const { return storage_ ? &*storage_ : nullptr; }

 private:
  static constexpr std::array<std::string_view, 14> kKeys{
      "op",      "state",    "identity",         "last_resort", "group",     "key_package", "approved_identity",
      "approved_signature_key", "devices", "welcome", "approved_members", "plaintext", "context", "ciphertext"};
  friend class TopLevelKeys;

  json::Value value_;
  std::array<std::optional<json::Value>, kKeys.size()> members_;
  // Mutable: restore() moves the records out of a request it only reads.
  mutable std::optional<PrescannedStorage> storage_;
};

// Looks a key up in an object value; the last member with the key counts.
std::optional<json::Value> member(json::Value object, std::string_view key);

// A key read as a string, with the failure when it is absent ("Missing" and
// the key).
struct FieldKey {
  std::string_view name;
  Failure missing;
};

namespace key {
inline constexpr FieldKey op{"op", Failure::missing_op};
inline constexpr FieldKey identity{"identity", Failure::missing_identity};
inline constexpr FieldKey group{"group", Failure::missing_group};
inline constexpr FieldKey key_package{"key_package", Failure::missing_key_package};
inline constexpr FieldKey approved_identity{"approved_identity", Failure::missing_approved_identity};
inline constexpr FieldKey approved_signature_key{"approved_signature_key", Failure::missing_approved_signature_key};
inline constexpr FieldKey signature_key{"signature_key", Failure::missing_signature_key};
inline constexpr FieldKey welcome{"welcome", Failure::missing_welcome};
inline constexpr FieldKey plaintext{"plaintext", Failure::missing_plaintext};
inline constexpr FieldKey context{"context", Failure::missing_context};
inline constexpr FieldKey ciphertext{"ciphertext", Failure::missing_ciphertext};
}  // namespace key

// The string's bytes, or the key's missing failure.
Outcome<Text> field(const Request& request, const FieldKey& key);
Outcome<Text> field(json::Value object, const FieldKey& key);
// The string base64-decoded; the key's missing failure, or `rejected` for
// text that is not base64.
Outcome<mls::Bytes> decode(const Request& request, const FieldKey& key);
Outcome<mls::Bytes> decode(json::Value object, const FieldKey& key);

inline mls::BytesView bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline mls::BytesView bytes_of(const Text& text) { return bytes_of(text.view()); }

// The one mapping of every MLS failure: the reason is dropped.
Failure err(const mls::Error&);
Failure rejected();

// Unwraps an mls::Result, or ends the enclosing function with err().
// `var` names a declaration and cannot be parenthesized.
#define ENGINE_MLS(var, expr)                      \
  auto var##_result_ = (expr);                     \
  if (!var##_result_.ok()) return ::engine::err(var##_result_.error()); \
  auto var = std::move(var##_result_).value()  // NOLINT(bugprone-macro-parentheses)

}  // namespace engine
