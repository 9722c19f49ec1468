// The engine's JSON reader against the reference reader it replaced, on the
// same line: both accept or both refuse it, and an accepted line has the
// same value in both (types, integer kinds, doubles to the bit, unescaped
// strings, the last of repeated keys). The request's top-level keys, and a
// state read from the line's value or its "state", must come out the same
// too: the same failure text in the same order, or the same fields and
// records.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support/check.h"
#include "src/lib/base64.h"
#include "src/lib/errors.h"
#include "src/lib/json_reader.h"
#include "src/lib/private_state.h"
#include "src/lib/request.h"
#include "tests/reference_json.h"

namespace {

using engine::fuzz::require;
using engine::json::Kind;
using engine::json::Number;
using engine::json::Value;
using engine::reference::Json;

// Walks the engine's Value alongside the reference Json and returns true only when kinds and
// contents match at every level.
bool same(Value value, const Json& expected) {
  switch (value.kind()) {
    case Kind::null:
      return expected.is_null();
    case Kind::boolean:
      return expected.is_boolean() && expected.get<bool>() == value.is_true();
    case Kind::string:
      return expected.is_string() && expected.get_ref<const std::string&>() == value.string();
    case Kind::number: {
      const Number n = value.number();
      switch (n.form) {
        case Number::Form::unsigned_integer:
          return expected.is_number_unsigned() && expected.get<std::uint64_t>() == n.unsigned_value;
        case Number::Form::signed_integer:
          // A signed form must be an integer that the reference does not call unsigned. For "-3"
          // both sides agree, while "3" has to come out unsigned on both sides.
          return expected.is_number_integer() && !expected.is_number_unsigned() &&
                 expected.get<std::int64_t>() == n.signed_value;
        case Number::Form::floating: {
          if (!expected.is_number_float()) return false;
          const double want = expected.get<double>();
          // Comparing bit patterns makes 0.0 and -0.0 differ, though == would call them equal.
          return std::memcmp(&want, &n.floating_value, sizeof want) == 0;
        }
      }
      // Reached only by a form outside the three handled above.
      return false;
    }
    case Kind::array: {
      if (!expected.is_array()) return false;
      engine::json::Elements elements(value);
      Value element;
      std::size_t i = 0;
      while (elements.next(element)) {
        if (i >= expected.size() || !same(element, expected[i])) return false;
        ++i;
      }
      // Also checks that Elements::count agrees with the number of elements the walk produced.
      return i == expected.size() && engine::json::Elements::count(value) == i;
    }
    case Kind::object: {
      if (!expected.is_object()) return false;
      // The map keeps the last value for each key, as the reference does. For {"a":1,"a":2}, both
      // sides must hold a as 2.
      std::map<std::string, Value> last;
      engine::json::Members members(value);
      engine::json::Key key;
      Value member;
      while (members.next(key, member)) last[key.text()] = member;
      if (last.size() != expected.size()) return false;
      for (const auto& [name, v] : last) {
        auto it = expected.find(name);
        if (it == expected.end() || !same(v, *it)) return false;
        // engine::member must find the same last value that the walk kept, compared by its text.
        if (!engine::member(value, name) || engine::member(value, name)->text() != v.text()) return false;
      }
      return true;
    }
  }
  return false;
}

// What the restore gave before: the failure text in its order, or the state
// with its records decoded (a later pair replacing an earlier one).
struct Expected {
  // Empty when the reference restore succeeded.
  std::string failure;
  engine::reference::State state;
  std::map<mls::Bytes, mls::Bytes> records;
};

// Mirrors the restore's checks in order: an unreadable state gives rejected, then a version other
// than kStateVersion gives unsupported_private_state. After that, any record whose key or value
// fails base64 decoding gives rejected.
Expected reference_restore(const Json& value) {
  Expected out;
  auto state = engine::reference::read_state(value);
  if (!state) {
    out.failure = engine::text(engine::Failure::rejected);
    return out;
  }
  if (state->version != engine::kStateVersion) {
    out.failure = engine::text(engine::Failure::unsupported_private_state);
    return out;
  }
  for (const auto& [key_text, value_text] : state->storage) {
    auto key = engine::base64_decode(key_text);
    auto bytes = engine::base64_decode(value_text);
    if (!key || !bytes) {
      out.failure = engine::text(engine::Failure::rejected);
      return out;
    }
    // Map assignment lets a later pair with the same key replace an earlier one.
    out.records[*key] = std::move(*bytes);
  }
  out.state = std::move(*state);
  return out;
}

// Restores into a fresh store. On failure, only the failure text is compared. On success, the
// reference must not have failed, and the fields and the store's full contents must match.
void check_restore(Value value, const Json& expected_value) {
  const Expected expected = reference_restore(expected_value);
  mls::Store store;
  auto state = engine::restore(value, store);
  if (!state.ok()) {
    require(text(state.error()) == expected.failure, "the restore fails with the same text");
    return;
  }
  require(expected.failure.empty(), "the restore succeeds on the same states");
  const auto& want = expected.state;
  require(state->version == want.version && state->credential.credential_type == want.credential.credential_type &&
              state->credential.content == want.credential.content &&
              state->credential.signature_key == want.credential.signature_key &&
              state->signer.private_key == want.signer.private_key && state->signer.public_key == want.signer.public_key &&
              state->signer.scheme == want.signer.scheme,
          "the restore reads the same fields");
  std::map<mls::Bytes, mls::Bytes> records;
  // Gathers the store into a sorted map so the comparison does not depend on the store's iteration
  // order.
  store.for_each([&](mls::BytesView key, mls::BytesView bytes) {
    records[mls::Bytes(key.begin(), key.end())] = mls::Bytes(bytes.begin(), bytes.end());
  });
  require(records == expected.records, "the restore files the same records");
}

// The keys an operation may read, and one no operation reads.
constexpr std::string_view kKeys[] = {"op",      "state",    "identity", "last_resort",      "group",
                                      "key_package", "approved_identity", "approved_signature_key", "devices",
                                      "welcome", "approved_members", "plaintext", "context", "ciphertext", "pad"};

}  // namespace

// Any line must be accepted or refused by both readers. An accepted line must then read as a
// Request whose listed keys match the reference, present exactly when the reference object holds
// them. A non-object line has none.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  auto value = engine::json::read_line(line);
  auto expected = engine::reference::parse_line(line);
  require(value.has_value() == expected.has_value(), "both readers accept or both refuse a line");
  if (!value) return 0;
  require(same(*value, *expected), "both readers read the same value");

  auto request = engine::Request::read(line);
  require(request.has_value(), "a line that reads is a request");
  for (std::string_view key : kKeys) {
    const auto found = request->member(key);
    const bool present = expected->is_object() && expected->contains(std::string(key));
    require(found.has_value() == present, "a request has the same top-level keys");
    if (found) require(same(*found, (*expected)[std::string(key)]), "a request's key has the same value");
  }

  // The restore is checked on the whole value and again on its "state" member when the request has
  // one.
  check_restore(*value, *expected);
  if (const auto state = request->member("state")) check_restore(*state, (*expected)["state"]);
  return 0;
}
