/*
 * Reads a request line once, keeping for each key in Request::kKeys the last value seen at the top
 * level, and keeping a prescanned form of "state"."storage" when it scans as plain storage.
 * Request::member() answers a known key from its slot and any other key by walking the object.
 * field() and decode() build on that: a missing or non-string value gives the key's own failure,
 * and bad base64 gives `rejected`.
 */
#include "src/lib/request.h"

#include "src/lib/base64.h"
#include "src/lib/errors.h"

namespace engine {

// A string with escapes is unescaped into an owned copy; any other string stays a view into the
// line, which must then outlive the Text.
Text::Text(json::Value string) {
  if (string.string_has_escape()) {
    owned_ = string.string();
  } else {
    in_place_ = string.string_raw();
  }
}

// Keeps, while the line is read, the last value of each key the operations
// read; every other member is only checked.
class TopLevelKeys final : public json::TopLevelMembers {
 public:
  explicit TopLevelKeys(Request& request) : request_(request) {}

  void member(const json::Key& key, json::Value value) override {
    if (key.escaped) {
      keep(key.text(), value);
    } else {
      keep(key.raw, value);
    }
  }

  const char* check_nested(std::string_view top_key, std::string_view key, const char* value,
                           const char* end) override {
    // Only "storage" inside the top-level "state" is scanned here; any other nested member gets
    // nullptr.
    if (top_key != "state" || key != "storage") return nullptr;
    auto scanned = scan_plain_storage(value, end);
    if (!scanned) return nullptr;
    const char* value_end = scanned->end;
    // Records where the storage starts in the line together with its scan, and returns where the
    // value ends.
    request_.storage_.emplace(PrescannedStorage{value, std::move(*scanned)});
    return value_end;
  }

 private:
  void keep(std::string_view name, json::Value value) {
    for (std::size_t i = 0; i < Request::kKeys.size(); ++i) {
      if (Request::kKeys[i] == name) {
        // A repeated key overwrites its slot, so the last occurrence wins.
        request_.members_[i] = value;
        return;
      }
    }
  }
  Request& request_;
};

std::optional<Request> Request::read(std::string_view line) {
  Request request;
  TopLevelKeys keys(request);
  auto value = json::read_line(line, &keys);
  if (!value) return std::nullopt;
  request.value_ = *value;
  return request;
}

std::optional<json::Value> Request::member(std::string_view key) const {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    // A known key answers from its slot even when that slot is empty, without walking the object.
    if (kKeys[i] == key) return members_[i];
  }
  // A key no operation was known to read: looked up the slow way.
  return engine::member(value_, key);
}

std::optional<json::Value> member(json::Value object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  std::optional<json::Value> found;
  json::Members members(object);
  json::Key name;
  json::Value value;
  while (members.next(name, value)) {
    // The walk continues to the end, so with duplicate keys the last one wins, as in keep().
    if (name.is(key)) found = value;
  }
  return found;
}

namespace {

Outcome<Text> text_of(const std::optional<json::Value>& found, const FieldKey& key) {
  // An absent value and a non-string value both give the key's own failure.
  if (!found || !found->is_string()) return key.missing;
  return Text(*found);
}

Outcome<mls::Bytes> decoded(Outcome<Text> text) {
  if (!text.ok()) return text.error();
  auto bytes = base64_decode(text->view());
  // Text that is not base64 gives `rejected` rather than the key's missing failure.
  if (!bytes) return rejected();
  return std::move(*bytes);
}

}  // namespace

Outcome<Text> field(const Request& request, const FieldKey& key) { return text_of(request.member(key.name), key); }
Outcome<Text> field(json::Value object, const FieldKey& key) { return text_of(member(object, key.name), key); }
Outcome<mls::Bytes> decode(const Request& request, const FieldKey& key) { return decoded(field(request, key)); }
Outcome<mls::Bytes> decode(json::Value object, const FieldKey& key) { return decoded(field(object, key)); }

// Every MLS error collapses to the same `rejected` failure.
Failure err(const mls::Error&) { return Failure::rejected; }
Failure rejected() { return Failure::rejected; }

}  // namespace engine
