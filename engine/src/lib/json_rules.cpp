#include "engine/src/lib/json_rules.h"

#include <cstdint>
#include <cstring>

namespace engine {

namespace {

// Containers open at once, counted outside strings. The JSON reader itself
// has no depth bound; for text that is not valid JSON the count may be off,
// but such text is refused either way.
bool within_depth(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > kMaxJsonDepth) return false;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

bool starts_with_bom(std::string_view text) {
  return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
         static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

}  // namespace

std::optional<Json> parse_json_line(std::string_view line) {
  // nlohmann skips a leading byte-order mark; to us it is not whitespace.
  if (starts_with_bom(line) || !within_depth(line)) return std::nullopt;
  Json value = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string write_json(const Json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

namespace {

// Whether any of the eight bytes in `v` is a control byte, '"' or '\\'
// (exact, by the usual zero-byte tests on whole words).
bool any_to_escape(std::uint64_t v) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t quote = v ^ (kOnes * '"');
  const std::uint64_t backslash = v ^ (kOnes * '\\');
  const std::uint64_t below_space = (v - kOnes * 0x20) & ~v;
  return (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | below_space) & kHigh;
}

// Escapes only what RFC 8259 requires: the quotation mark, the backslash
// and the control bytes. Runs of plain bytes are copied in one go and
// scanned eight at a time, which matters for the long base64 texts of a
// state.
void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < size; ++i) {
    std::uint64_t word;
    while (size - i >= sizeof word) {
      std::memcpy(&word, data + i, sizeof word);
      if (any_to_escape(word)) break;
      i += sizeof word;
    }
    if (i == size) break;
    const auto c = static_cast<unsigned char>(data[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(data + run, i - run);
    run = i + 1;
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
  }
  out.append(data + run, size - run);
  out.push_back('"');
}

}  // namespace

void append_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      // std::map orders keys by std::char_traits<char>, which compares as
      // unsigned bytes: byte order.
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, key);
        out.push_back(':');
        append_json(out, member);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value.get_ref<const Json::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_json(out, element);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    default:
      // null, booleans and doubles: nlohmann writes these as RFC 8259 wants.
      out += value.dump();
      return;
  }
}

}  // namespace engine
