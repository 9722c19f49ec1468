#include "src/lib/storage_scan.h"

#include <string>
#include <string_view>

#include "src/lib/base64.h"
#include "src/lib/json_reader.h"
#include "mls/common/wipe.h"

namespace engine {

namespace {

// Records stay in the base64 they arrived in; a public one, such as the
// tree, can be read in part, four characters giving three bytes.
constexpr mls::Store::Decoder kBase64Decoder{base64_decoded_size, base64_decode_valid_to, 4, 3};

// One string of a pair: in place when it holds no escape (nearly always),
// else unescaped.
struct ScannedText {
  const char* end = nullptr;  // past the closing quote
  std::string_view in_place;
  std::optional<std::string> unescaped;
  bool base64 = false;  // set for in-place texts only

  // An unescaped text is a record's base64, as secret as the record.
  ~ScannedText() {
    if (!unescaped || unescaped->empty()) return;
    std::string& text = *unescaped;
    const std::size_t size = text.size();
    mls::wipe_bytes(text.data(), size);
  }

  std::string_view text() const { return unescaped ? std::string_view(*unescaped) : in_place; }
};

// A string's text when it is a run of alphabet characters and at most a few
// "=" up to its closing quote, found in one pass; `quote` is its opening
// quote. Nothing when anything else comes first (an escape, say).
struct AlphabetText {
  const char* end = nullptr;  // past the closing quote
  std::string_view text;
  bool base64 = false;
};

std::optional<AlphabetText> alphabet_text(const char* quote, const char* end) {
  const char* start = quote + 1;
  const std::size_t run = base64_alphabet_run(std::string_view(start, static_cast<std::size_t>(end - start)));
  const char* q = start + run;
  std::size_t padding = 0;
  while (q != end && *q == '=' && padding < 3) {
    ++q;
    ++padding;
  }
  if (q == end || *q != '"') return std::nullopt;
  return AlphabetText{q + 1, std::string_view(start, static_cast<std::size_t>(q - start)),
                      base64_valid_run(std::string_view(start, run), padding)};
}

// `quote` is a string's opening quote. A string with an escape, or anything
// else outside the alphabet, takes the slow way.
ScannedText scan_text(const char* quote, const char* bound) {
  ScannedText out;
  if (auto plain = alphabet_text(quote, bound)) {
    out.end = plain->end;
    out.in_place = plain->text;
    out.base64 = plain->base64;
    return out;
  }
  const char* start = quote + 1;
  out.end = json::skip_string(quote, bound);
  const std::string_view raw(start, static_cast<std::size_t>(out.end - 1 - start));
  if (raw.find('\\') == std::string_view::npos) {
    out.in_place = raw;  // a character outside the alphabet: not base64
    return out;
  }
  out.unescaped.emplace();
  out.unescaped->reserve(raw.size());  // never longer than its raw text: no stale copy by growing
  json::append_unescaped(*out.unescaped, raw);
  return out;
}

// Files one pair in the store; false when either text is not base64.
bool keep(mls::Store& store, const ScannedText& key_text, const ScannedText& value_text) {
  if (!key_text.unescaped && !key_text.base64) return false;
  if (!value_text.unescaped && !value_text.base64) return false;
  auto key = base64_decode(key_text.text());
  if (!key) return false;
  if (!value_text.unescaped) {
    store.put_encoded(*key, value_text.in_place, kBase64Decoder);
    return true;
  }
  auto value = base64_decode(*value_text.unescaped);
  if (!value) return false;
  store.put(*key, mls::Secret(std::move(*value)));
  return true;
}

// A string of valid base64 without escapes whose opening quote is at `p`:
// past its closing quote, and its text; null when it is anything else.
const char* plain_base64(const char* p, const char* end, std::string_view& text) {
  if (p == end || *p != '"') return nullptr;
  const auto plain = alphabet_text(p, end);
  if (!plain || !plain->base64) return nullptr;
  text = plain->text;
  return plain->end;
}

}  // namespace

std::optional<ScannedStorage> scan_plain_storage(const char* value, const char* end) {
  if (value == end || *value != '[') return std::nullopt;
  ScannedStorage out;
  const char* p = json::skip_space(value + 1, end);
  if (p != end && *p == ']') {
    out.end = p + 1;
    return out;
  }
  for (;;) {
    if (p == end || *p != '[') return std::nullopt;
    std::string_view key_text, value_text;
    p = plain_base64(json::skip_space(p + 1, end), end, key_text);
    if (p == nullptr) return std::nullopt;
    p = json::skip_space(p, end);
    if (p == end || *p != ',') return std::nullopt;
    p = plain_base64(json::skip_space(p + 1, end), end, value_text);
    if (p == nullptr) return std::nullopt;
    p = json::skip_space(p, end);
    if (p == end || *p != ']') return std::nullopt;
    auto key = base64_decode(key_text);
    if (!key) return std::nullopt;  // not reached: checked above
    out.records.put_encoded(*key, value_text, kBase64Decoder);
    p = json::skip_space(p + 1, end);
    if (p == end) return std::nullopt;
    if (*p == ']') {
      out.end = p + 1;
      return out;
    }
    if (*p != ',') return std::nullopt;
    p = json::skip_space(p + 1, end);
  }
}

std::optional<ScannedStorage> scan_storage(const char* value, const char* bound) {
  if (*value != '[') return std::nullopt;
  ScannedStorage out;
  const char* p = json::skip_space(value + 1);
  if (*p == ']') {
    out.end = p + 1;
    return out;
  }
  for (;;) {
    if (*p != '[') return std::nullopt;
    p = json::skip_space(p + 1);
    if (*p != '"') return std::nullopt;
    const ScannedText key = scan_text(p, bound);
    p = json::skip_space(key.end);
    if (*p != ',') return std::nullopt;
    p = json::skip_space(p + 1);
    if (*p != '"') return std::nullopt;
    const ScannedText record = scan_text(p, bound);
    p = json::skip_space(record.end);
    if (*p != ']') return std::nullopt;
    if (!keep(out.records, key, record)) out.all_base64 = false;
    p = json::skip_space(p + 1);
    if (*p == ']') {
      out.end = p + 1;
      return out;
    }
    p = json::skip_space(p + 1);  // the comma
  }
}

}  // namespace engine
