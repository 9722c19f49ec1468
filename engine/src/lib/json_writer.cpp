/*
 * Writes JSON text without building a tree. append_string and append_unsigned write single values.
 * ObjectText keeps each member's value as finished text, owned or viewed, and sorts and joins the
 * members only in append_to(). size_bound() lets a caller reserve room first, for instance through
 * reserve_wiping(), which moves the text to a larger buffer and wipes the old one.
 */
#include "src/lib/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "mls/common/wipe.h"
#include "src/lib/base64.h"

namespace engine::json {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Whether any of the eight bytes in `v` is a control byte, '"' or '\\'
// (exact, by the usual zero-byte tests on whole words).
bool any_to_escape(std::uint64_t v) {
  // XOR turns every '"' byte into zero, so the zero-byte test below finds it; the backslash is
  // handled the same way.
  const std::uint64_t quote = v ^ (kOnes * '"');
  const std::uint64_t backslash = v ^ (kOnes * '\\');
  // A byte below 0x20 borrows and sets its high bit (0x0A - 0x20 gives 0xEA); for bytes of 0x80
  // and up, ~v clears that bit.
  const std::uint64_t below_space = (v - kOnes * 0x20) & ~v;
  return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | below_space) & kHigh;
}

}  // namespace

// Runs of plain bytes are copied in one go and scanned eight at a time.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint64_t word;
    // Skips clean words whole, stopping at a word that holds a byte to escape, which the lines
    // below then take byte by byte, or when fewer than eight bytes remain.
    while (size - i >= sizeof word) {
      std::memcpy(&word, data + i, sizeof word);
      if (any_to_escape(word)) break;
      i += sizeof word;
    }
    if (i == size) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the pending plain run before the escape; run then points past the escaped byte.
    out.append(data + run, i - run);
    run = i + 1;
    // One escape a line.
    // clang-format off
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0f]);
    }
    // clang-format on
  }
  out.append(data + run, size - run);
  out.push_back('"');
}

void append_unsigned(std::string& out, std::uint64_t value) {
  // Twenty digits fit the largest uint64, 18446744073709551615, so to_chars cannot run out of
  // room.
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

ObjectText& ObjectText::string(std::string_view key, std::string_view value) {
  std::string text;
  append_string(text, value);
  return written(key, std::move(text));
}

ObjectText& ObjectText::base64(std::string_view key, mls::BytesView value) {
  std::string text;
  // Four characters per three bytes, rounded up, plus two quotes: 5 bytes give 8 + 2 = 10.
  text.reserve((value.size() + 2) / 3 * 4 + 2);
  text.push_back('"');
  append_base64(text, value);
  text.push_back('"');
  return written(key, std::move(text));
}

ObjectText& ObjectText::unsigned_number(std::string_view key, std::uint64_t value) {
  std::string text;
  append_unsigned(text, value);
  return written(key, std::move(text));
}

ObjectText& ObjectText::written(std::string_view key, std::string value_text) {
  members_.push_back(Member{std::string(key), std::move(value_text), {}, false});
  return *this;
}

ObjectText& ObjectText::written_view(std::string_view key, std::string_view value_text) {
  members_.push_back(Member{std::string(key), {}, value_text, true});
  return *this;
}

void reserve_wiping(std::string& out, std::size_t capacity) {
  if (capacity <= out.capacity()) return;
  std::string grown;
  grown.reserve(capacity);
  grown.append(out);
  // Wipes the old text before the swap hands its buffer to grown, which frees it on return.
  mls::wipe_bytes(out.data(), out.size());
  out.swap(grown);
}

std::size_t ObjectText::size_bound() const {
  // The 2 counts the braces; each member adds two quotes, a colon and a comma besides its key and
  // value.
  std::size_t size = 2;
  // Keys are fixed ASCII names; an escape takes at most six bytes.
  for (const auto& member : members_) size += 6 * member.key.size() + member.text().size() + 4;
  return size;
}

void ObjectText::append_to(std::string& out) const {
  // Sorts pointers, so members_ keeps its order and no text is copied.
  std::vector<const Member*> sorted;
  sorted.reserve(members_.size());
  for (const auto& member : members_) sorted.push_back(&member);
  // std::string compares as unsigned bytes: byte order.
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->key < b->key; });
  out.push_back('{');
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_string(out, sorted[i]->key);
    out.push_back(':');
    out += sorted[i]->text();
  }
  out.push_back('}');
}

std::string ObjectText::text() const {
  std::string out;
  append_to(out);
  return out;
}

}  // namespace engine::json
