/*
 * Converts the device's private state between JSON and its structs, and moves its records into and
 * out of an MLS store. Reading accepts each record either as an object keyed by field name or as
 * an array of its fields in order, byte strings as arrays of integers from 0 to 255, and
 * enumerations as text or as a one-key object with a null value. Writing always produces the
 * object form, with names from the same tables, so serialize's output reads back through
 * deserialize. refill_store decodes the state's base64 records into a store, and persist replaces
 * those records with the store's contents, encoded again.
 */
#include "engine/src/lib/private_state.h"

#include <array>
#include <limits>
#include <string_view>

#include "engine/src/lib/base64.h"
#include "engine/src/lib/request.h"

namespace engine {

namespace {

// A record arrives as an object (fields by key, unknown keys ignored) or as
// an array holding exactly its fields in declaration order.
template <std::size_t N>
std::optional<std::array<Json*, N>> record(Json& value, const std::array<const char*, N>& fields) {
  // The pointers point into `value`, which must outlive the returned array.
  std::array<Json*, N> out{};
  if (value.is_object()) {
    auto& object = value.get_ref<Json::object_t&>();
    for (std::size_t i = 0; i < N; ++i) {
      auto it = object.find(fields[i]);
      // Any missing field fails the whole record; extra keys are never looked at.
      if (it == object.end()) return std::nullopt;
      out[i] = &it->second;
    }
    return out;
  }
  // The array form must have exactly N elements: [a, b] matches two fields, while [a] or [a, b, c]
  // does not.
  if (value.is_array() && value.size() == N) {
    for (std::size_t i = 0; i < N; ++i) out[i] = &value[i];
    return out;
  }
  return std::nullopt;
}

// Accepts unsigned numbers or non-negative signed ones up to `max`; floats, strings and negatives
// fail. With max 255, 255 passes and 256 and -1 fail.
std::optional<std::uint64_t> integer(const Json& value, std::uint64_t max) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v <= max) return v;
  } else if (value.is_number_integer()) {
    // "-0" is read as a signed integer.
    const auto v = value.get<std::int64_t>();
    if (v >= 0 && static_cast<std::uint64_t>(v) <= max) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

std::optional<mls::Bytes> bytes(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  mls::Bytes out;
  out.reserve(value.size());
  // Each element must be an integer from 0 to 255, so [1, 300] fails as a whole.
  for (const auto& element : value) {
    auto b = integer(element, 255);
    if (!b) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*b));
  }
  return out;
}

// A one-key wrapper object such as {"vec": ...}.
template <class Read>
auto unwrap(Json& value, const char* key, Read&& read) -> decltype(read(value)) {
  // Through record<1>, both {"vec": [1, 2]} and [[1, 2]] give the bytes 1, 2.
  auto fields = record<1>(value, {key});
  if (!fields) return std::nullopt;
  return read(*(*fields)[0]);
}

// An enumeration value: its text, or an object whose one key is the text and
// whose value is null. Gives the text.
std::optional<std::string_view> unit_variant(const Json& value) {
  if (value.is_string()) return std::string_view(value.get_ref<const std::string&>());
  // {"Basic": null} gives "Basic", while {"Basic": 0} or a two-key object fails.
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    return std::string_view(value.begin().key());
  }
  return std::nullopt;
}

std::optional<CredentialType> credential_type(const Json& value) {
  using Form = CredentialType::Form;
  // Grease and Other carry their code, up to 0xffff, as the value of a one-key object; a bare
  // "Grease" string falls through and fails below.
  if (value.is_object() && value.size() == 1) {
    const std::string& key = value.begin().key();
    const Json& inner = value.begin().value();
    if (key == "Grease" || key == "Other") {
      auto code = integer(inner, 0xffff);
      if (!code) return std::nullopt;
      return CredentialType{key == "Grease" ? Form::grease : Form::other, static_cast<std::uint16_t>(*code)};
    }
  }
  auto text = unit_variant(value);
  if (!text) return std::nullopt;
  // The two named types get their fixed codes: 1 for Basic and 2 for X509.
  if (*text == "Basic") return CredentialType{Form::basic, 1};
  if (*text == "X509") return CredentialType{Form::x509, 2};
  return std::nullopt;
}

// Shared by reading and writing, so both directions use the same names.
constexpr std::array<std::pair<SignatureScheme, const char*>, 5> kSchemes{{
    {SignatureScheme::ecdsa_secp256r1_sha256, "ECDSA_SECP256R1_SHA256"},
    {SignatureScheme::ecdsa_secp384r1_sha384, "ECDSA_SECP384R1_SHA384"},
    {SignatureScheme::ecdsa_secp521r1_sha512, "ECDSA_SECP521R1_SHA512"},
    {SignatureScheme::ed25519, "ED25519"},
    {SignatureScheme::ed448, "ED448"},
}};

std::optional<SignatureScheme> signature_scheme(const Json& value) {
  auto text = unit_variant(value);
  if (!text) return std::nullopt;
  for (const auto& [scheme, name] : kSchemes) {
    if (*text == name) return scheme;
  }
  return std::nullopt;
}

Json scheme_json(SignatureScheme scheme) {
  for (const auto& [s, name] : kSchemes) {
    if (s == scheme) return name;
  }
  return nullptr;  // unreachable: every scheme is in the table
}

Json credential_type_json(const CredentialType& type) {
  using Form = CredentialType::Form;
  switch (type.form) {
    case Form::basic:
      return "Basic";
    case Form::x509:
      return "X509";
    case Form::grease:
      // Written as a one-key object holding the code, the form credential_type() reads back.
      return Json::object({{"Grease", type.code}});
    case Form::other:
      return Json::object({{"Other", type.code}});
  }
  return nullptr;
}

// The inverse of bytes(): one JSON integer for each byte.
Json bytes_json(mls::BytesView data) {
  Json out = Json::array();
  auto& array = out.get_ref<Json::array_t&>();
  array.reserve(data.size());
  for (std::uint8_t b : data) array.emplace_back(b);
  return out;
}

std::optional<DeviceCredential> device_credential(Json& value) {
  auto fields = record<2>(value, {"credential", "signature_key"});
  if (!fields) return std::nullopt;
  auto credential = record<2>(*(*fields)[0], {"credential_type", "serialized_credential_content"});
  if (!credential) return std::nullopt;
  auto type = credential_type(*(*credential)[0]);
  auto content = unwrap(*(*credential)[1], "vec", bytes);
  // The signature key is wrapped twice: {"value": {"vec": [...]}}.
  auto key = unwrap(*(*fields)[1], "value", [](Json& v) { return unwrap(v, "vec", bytes); });
  // All three parts are parsed before any is checked, and any one failing fails the credential.
  if (!type || !content || !key) return std::nullopt;
  return DeviceCredential{*type, std::move(*content), std::move(*key)};
}

std::optional<SigningKeyPair> signing_key_pair(Json& value) {
  auto fields = record<3>(value, {"private", "public", "signature_scheme"});
  if (!fields) return std::nullopt;
  auto private_key = bytes(*(*fields)[0]);
  auto public_key = bytes(*(*fields)[1]);
  auto scheme = signature_scheme(*(*fields)[2]);
  if (!private_key || !public_key || !scheme) {
    // When another field fails, the private key bytes already read are wiped before they are
    // dropped.
    if (private_key) OPENSSL_cleanse(private_key->data(), private_key->size());
    return std::nullopt;
  }
  return SigningKeyPair{mls::Secret(std::move(*private_key)), std::move(*public_key), *scheme};
}

std::optional<std::vector<std::pair<std::string, std::string>>> storage(Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(value.size());
  for (auto& pair : value) {
    // Each entry must be a pair of exactly two strings; any other entry fails the whole storage.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return std::nullopt;
    // The strings are moved out of `value`, which is why the reader takes the JSON by non-const
    // reference.
    out.emplace_back(std::move(pair[0].get_ref<std::string&>()), std::move(pair[1].get_ref<std::string&>()));
  }
  return out;
}

}  // namespace

// Takes the JSON by rvalue because the storage strings are moved out of it.
std::optional<PrivateState> deserialize(Json&& value) {
  auto fields = record<4>(value, {"version", "credential", "signer", "storage"});
  if (!fields) return std::nullopt;
  // Any 32-bit version is accepted here; nothing in this function compares it with kStateVersion.
  auto version = integer(*(*fields)[0], std::numeric_limits<std::uint32_t>::max());
  auto credential = device_credential(*(*fields)[1]);
  auto signer = signing_key_pair(*(*fields)[2]);
  auto records = storage(*(*fields)[3]);
  // Every part is parsed before the check, so a failure in any part gives nullopt.
  if (!version || !credential || !signer || !records) return std::nullopt;
  return PrivateState{static_cast<std::uint32_t>(*version), std::move(*credential), std::move(*signer),
                      std::move(*records)};
}

// Consumes the state: each record's key and value are moved into the JSON.
Json serialize(PrivateState&& state) {
  Json records = Json::array();
  auto& array = records.get_ref<Json::array_t&>();
  array.reserve(state.storage.size());
  for (auto& [key, value] : state.storage) {
    // Each record is written as a two-string array, the form storage() reads.
    array.push_back(Json::array({std::move(key), std::move(value)}));
  }
  Json out = Json::object();
  out["version"] = state.version;
  out["credential"] = {
      {"credential",
       {{"credential_type", credential_type_json(state.credential.credential_type)},
        {"serialized_credential_content", {{"vec", bytes_json(state.credential.content)}}}}},
      {"signature_key", {{"value", {{"vec", bytes_json(state.credential.signature_key)}}}}}};
  out["signer"] = {{"private", bytes_json(state.signer.private_key.view())},
                   {"public", bytes_json(state.signer.public_key)},
                   {"signature_scheme", scheme_json(state.signer.scheme)}};
  out["storage"] = std::move(records);
  return out;
}

// Both key and value must be base64; at the first record that is not, the reply is `rejected`, and
// records already put stay in the store.
Check refill_store(const PrivateState& state, mls::Store& store) {
  for (const auto& [key_text, value_text] : state.storage) {
    auto key = base64_decode(key_text);
    if (!key) return rejected();
    auto value = base64_decode(value_text);
    if (!value) return rejected();
    // Each value goes into the store as a Secret.
    store.put(*key, mls::Secret(std::move(*value)));
  }
  return Done{};
}

void persist(PrivateState& state, const mls::Store& store) {
  // Clearing first means the state ends up with exactly the store's records, in for_each order.
  state.storage.clear();
  state.storage.reserve(store.size());
  store.for_each([&](mls::BytesView key, mls::BytesView value) {
    state.storage.emplace_back(base64_encode(key), base64_encode(value));
  });
}

}  // namespace engine
