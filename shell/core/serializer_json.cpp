/*
 * Builds JSON string literals, string arrays and one-member objects. Each text is first checked as
 * UTF-8 and then escaped byte by byte, and any invalid text makes the whole result absent rather
 * than repaired.
 */
#include "shell/core/serializer_json.h"

#include "shell/core/setup_output.h"

namespace tavorin::shell {

namespace {

void appendEscaped(std::string& out, char c) {
  constexpr char hex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '/': out += "\\/"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20) {
    out += "\\u00";
    out += hex[byte >> 4];
    out += hex[byte & 0x0F];
    return;
  }
  out += c;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  // Lossy decoding changes exactly the ill-formed input.
  return decodeUtf8Lossy(bytes) == bytes;
}

std::optional<std::string> serializerJsonString(std::string_view text) {
  if (!isValidUtf8(text)) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    appendEscaped(out, c);
  }
  out += '"';
  return out;
}

std::optional<std::string> serializerJsonArray(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (const std::string& element : elements) {
    auto literal = serializerJsonString(element);
    if (!literal) {
      return std::nullopt;
    }
    // The opening bracket alone has size 1, so a comma goes before every element except the first.
    if (out.size() > 1) {
      out += ',';
    }
    out += *literal;
  }
  out += ']';
  return out;
}

std::optional<std::string> serializerJsonObject(std::string_view key, std::string_view value) {
  auto keyLiteral = serializerJsonString(key);
  auto valueLiteral = serializerJsonString(value);
  if (!keyLiteral || !valueLiteral) {
    return std::nullopt;
  }
  return "{" + *keyLiteral + ":" + *valueLiteral + "}";
}

}  // namespace tavorin::shell
