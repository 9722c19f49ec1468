#include "src/lib/storage_scan.h"

#include <string>
#include <string_view>

#include "src/lib/base64.h"
#include "src/lib/json_reader.h"
#include "mls/common/wipe.h"

namespace engine {

namespace {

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

// `quote` is a string's opening quote. The run of alphabet characters, at
// most a few "=" and the closing quote are found in one pass; a string with
// an escape, or anything else, takes the slow way.
ScannedText scan_text(const char* quote, const char* bound) {
  ScannedText out;
  const char* start = quote + 1;
  const std::size_t run = base64_alphabet_run(std::string_view(start, static_cast<std::size_t>(bound - start)));
  const char* q = start + run;
  std::size_t padding = 0;
  while (*q == '=' && padding < 3) {
    ++q;
    ++padding;
  }
  if (*q == '"') {
    out.end = q + 1;
    out.in_place = std::string_view(start, static_cast<std::size_t>(q - start));
    out.base64 = base64_valid_run(std::string_view(start, run), padding);
    return out;
  }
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
    store.put_encoded(*key, value_text.in_place, {base64_decoded_size, base64_decode_valid_to});
    return true;
  }
  auto value = base64_decode(*value_text.unescaped);
  if (!value) return false;
  store.put(*key, mls::Secret(std::move(*value)));
  return true;
}

}  // namespace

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
