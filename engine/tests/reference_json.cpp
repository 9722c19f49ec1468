/*
 * Provides the reference reader and writer that the tests hold the engine against. parse_line adds
 * to nlohmann::json the line rules it lacks, write emits compact text with its own string
 * escaping, and read_state turns a parsed tree into a State. Record fields can come by key or by
 * position through the record helper. The small readers for integers, byte arrays and enum
 * variants return nullopt on any mismatch, so read_state refuses in one place.
 */
#include "tests/reference_json.h"

#include <array>
#include <cstring>
#include <limits>

namespace engine::reference {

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
      // A backslash skips the byte after it, so an escaped quote does not end the string.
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
        // The count is refused as soon as it reaches 128, so 127 nested containers pass. For
        // example, nested(128) fails at its 128th opening bracket.
        if (++depth > 127) return false;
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

std::optional<Json> parse_line(std::string_view line) {
  // nlohmann skips a leading byte-order mark, and takes a NUL for the end
  // of its input; to the rules the one is not whitespace and the other may
  // stand nowhere (a raw control byte inside a string, garbage outside).
  if (starts_with_bom(line) || line.find('\0') != std::string_view::npos || !within_depth(line)) {
    return std::nullopt;
  }
  // With exceptions turned off, nlohmann returns a discarded value instead of throwing when
  // parsing fails.
  Json value = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

namespace {

void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          // Because c is below 0x20, c >> 4 is 0 or 1.
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0f]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void append(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      // std::map orders keys by std::char_traits<char>: byte order.
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const Json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, key);
        out.push_back(':');
        append(out, member);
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
        append(out, element);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    // Integers are written as decimal from their stored 64-bit value, unsigned and signed each in
    // its own form.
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

// A record arrives as an object (fields by key, unknown keys ignored) or as
// an array holding exactly its fields in declaration order.
template <std::size_t N>
std::optional<std::array<const Json*, N>> record(const Json& value, const std::array<const char*, N>& fields) {
  // The pointers refer into value, so the result is usable only while value lives. In the object
  // form a missing field refuses; the array form needs exactly N elements.
  std::array<const Json*, N> out{};
  if (value.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      auto it = value.find(fields[i]);
      if (it == value.end()) return std::nullopt;
      out[i] = &*it;
    }
    return out;
  }
  if (value.is_array() && value.size() == N) {
    for (std::size_t i = 0; i < N; ++i) out[i] = &value[i];
    return out;
  }
  return std::nullopt;
}

// Accepts only JSON integers from 0 to max. A double such as 1.0 is refused even when it is whole.
std::optional<std::uint64_t> integer(const Json& value, std::uint64_t max) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v <= max) return v;
  } else if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();  // "-0" is read as a signed integer
    if (v >= 0 && static_cast<std::uint64_t>(v) <= max) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

// Each element must be an integer from 0 to 255. An empty array gives empty bytes.
std::optional<mls::Bytes> bytes(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  mls::Bytes out;
  for (const auto& element : value) {
    auto b = integer(element, 255);
    if (!b) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*b));
  }
  return out;
}

// Unwraps a one-field record such as {"vec":[...]} or its array form [[...]].
std::optional<mls::Bytes> wrapped_bytes(const Json& value, const char* key) {
  auto fields = record<1>(value, {key});
  if (!fields) return std::nullopt;
  return bytes(*(*fields)[0]);
}

// For example, {"Basic":null} gives Basic. An object with more keys, or with a non-null value, is
// refused.
std::optional<std::string> unit_variant(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) return value.begin().key();
  return std::nullopt;
}

std::optional<CredentialType> credential_type(const Json& value) {
  using Form = CredentialType::Form;
  // Other and Grease never fall through to the name match, so {"Other":null} fails its code check.
  // An object with any other single key goes on to unit_variant.
  if (value.is_object() && value.size() == 1) {
    const std::string& key = value.begin().key();
    if (key == "Grease" || key == "Other") {
      auto code = integer(value.begin().value(), 0xffff);
      if (!code) return std::nullopt;
      return CredentialType{key == "Grease" ? Form::grease : Form::other, static_cast<std::uint16_t>(*code)};
    }
  }
  auto text = unit_variant(value);
  if (!text) return std::nullopt;
  // Names compare case-sensitively, so basic is refused. The codes 1 and 2 for the named forms are
  // set here.
  if (*text == "Basic") return CredentialType{Form::basic, 1};
  if (*text == "X509") return CredentialType{Form::x509, 2};
  return std::nullopt;
}

std::optional<SignatureScheme> signature_scheme(const Json& value) {
  static const std::array<std::pair<SignatureScheme, const char*>, 5> schemes{{
      {SignatureScheme::ecdsa_secp256r1_sha256, "ECDSA_SECP256R1_SHA256"},
      {SignatureScheme::ecdsa_secp384r1_sha384, "ECDSA_SECP384R1_SHA384"},
      {SignatureScheme::ecdsa_secp521r1_sha512, "ECDSA_SECP521R1_SHA512"},
      {SignatureScheme::ed25519, "ED25519"},
      {SignatureScheme::ed448, "ED448"},
  }};
  auto text = unit_variant(value);
  if (!text) return std::nullopt;
  for (const auto& [scheme, name] : schemes) {
    if (*text == name) return scheme;
  }
  return std::nullopt;
}

}  // namespace

std::string write(const Json& value) {
  std::string out;
  append(out, value);
  return out;
}

std::optional<State> read_state(const Json& value) {
  auto fields = record<4>(value, {"version", "credential", "signer", "storage"});
  if (!fields) return std::nullopt;
  // The version is only range-checked to 32 bits. Failures in the fields are gathered and checked
  // together below; only record shapes return early, because their fields cannot be read without
  // them.
  auto version = integer(*(*fields)[0], std::numeric_limits<std::uint32_t>::max());

  auto credential_fields = record<2>(*(*fields)[1], {"credential", "signature_key"});
  if (!credential_fields) return std::nullopt;
  auto credential = record<2>(*(*credential_fields)[0], {"credential_type", "serialized_credential_content"});
  if (!credential) return std::nullopt;
  auto type = credential_type(*(*credential)[0]);
  auto content = wrapped_bytes(*(*credential)[1], "vec");
  auto value_record = record<1>(*(*credential_fields)[1], {"value"});
  // A bad value record leaves key empty, and the check below then refuses the state.
  auto key = value_record ? wrapped_bytes(*(*value_record)[0], "vec") : std::nullopt;

  auto signer_fields = record<3>(*(*fields)[2], {"private", "public", "signature_scheme"});
  if (!signer_fields) return std::nullopt;
  auto private_key = bytes(*(*signer_fields)[0]);
  auto public_key = bytes(*(*signer_fields)[1]);
  auto scheme = signature_scheme(*(*signer_fields)[2]);

  const Json& storage = *(*fields)[3];
  if (!version || !type || !content || !key || !private_key || !public_key || !scheme || !storage.is_array()) {
    return std::nullopt;
  }
  State out;
  out.version = static_cast<std::uint32_t>(*version);
  out.credential = DeviceCredential{*type, std::move(*content), std::move(*key)};
  out.signer = SigningKeyPair{mls::Secret(std::move(*private_key)), std::move(*public_key), *scheme};
  for (const auto& pair : storage) {
    // Storage texts are kept as given, with no base64 check. A single entry that is not a pair of
    // strings refuses the whole state.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
    out.storage.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

}  // namespace engine::reference
