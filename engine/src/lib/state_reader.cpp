// Reading a PrivateState from the request line: every record in its object
// or array form, the enumerations as text or one-key objects, and the
// storage scanned straight into the store.

#include <array>
#include <limits>
#include <string>

#include "src/lib/errors.h"
#include "src/lib/private_state.h"
#include "src/lib/request.h"
#include "src/lib/storage_scan.h"

namespace engine {

namespace {

using json::Elements;
using json::Key;
using json::Members;
using json::Value;

// A record arrives as an object (fields by key, the last of a repeated key,
// unknown keys ignored) or as an array of exactly its fields in order.
template <std::size_t N>
std::optional<std::array<Value, N>> record(Value value, const std::array<std::string_view, N>& fields) {
  std::array<Value, N> out{};
  if (value.is_object()) {
    std::array<bool, N> found{};
    Members members(value);
    Key key;
    Value member;
    while (members.next(key, member)) {
      for (std::size_t i = 0; i < N; ++i) {
        if (key.is(fields[i])) {
          out[i] = member;
          found[i] = true;
        }
      }
    }
    for (bool f : found) {
      if (!f) return std::nullopt;
    }
    return out;
  }
  if (value.is_array()) {
    Elements elements(value);
    std::size_t n = 0;
    Value element;
    while (elements.next(element)) {
      if (n == N) return std::nullopt;
      out[n++] = element;
    }
    if (n != N) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// Public bytes (credentials, public keys); private keys go through
// secret_bytes().
std::optional<mls::Bytes> bytes(Value value) {
  if (!value.is_array()) return std::nullopt;
  mls::Bytes out;
  Elements elements(value);
  Value element;
  while (elements.next(element)) {
    auto b = element.integer_at_most(255);
    if (!b) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*b));
  }
  return out;
}

// As bytes(), for a private key: the elements are counted first and read
// straight into the Secret, so growing leaves no partial copy behind.
std::optional<mls::Secret> secret_bytes(Value value) {
  if (!value.is_array()) return std::nullopt;
  mls::Secret out(Elements::count(value));
  Elements elements(value);
  Value element;
  for (std::size_t i = 0; elements.next(element); ++i) {
    auto b = element.integer_at_most(255);
    if (!b) return std::nullopt;
    out.data()[i] = static_cast<std::uint8_t>(*b);
  }
  return out;
}

// A one-key wrapper object such as {"vec": ...}.
std::optional<mls::Bytes> wrapped_bytes(Value value, std::string_view key) {
  auto fields = record<1>(value, {key});
  if (!fields) return std::nullopt;
  return bytes((*fields)[0]);
}

// An object's one key (repeats of it included) with its last value.
struct OnlyMember {
  std::string key;
  Value value;
};
std::optional<OnlyMember> only_member(Value value) {
  if (!value.is_object()) return std::nullopt;
  std::optional<OnlyMember> out;
  Members members(value);
  Key key;
  Value member;
  while (members.next(key, member)) {
    std::string name = key.text();
    if (out && out->key != name) return std::nullopt;
    out = OnlyMember{std::move(name), member};
  }
  return out;
}

// An enumeration value: its text, or an object whose one key is the text and
// whose value is null. Gives the text.
std::optional<std::string> unit_variant(Value value) {
  if (value.is_string()) return value.string();
  auto only = only_member(value);
  if (only && only->value.is_null()) return std::move(only->key);
  return std::nullopt;
}

std::optional<CredentialType> credential_type(Value value) {
  using Form = CredentialType::Form;
  if (auto only = only_member(value); only && (only->key == "Grease" || only->key == "Other")) {
    auto code = only->value.integer_at_most(0xffff);
    if (!code) return std::nullopt;
    return CredentialType{only->key == "Grease" ? Form::grease : Form::other, static_cast<std::uint16_t>(*code)};
  }
  auto text = unit_variant(value);
  if (!text) return std::nullopt;
  if (*text == "Basic") return CredentialType{Form::basic, 1};
  if (*text == "X509") return CredentialType{Form::x509, 2};
  return std::nullopt;
}

std::optional<SignatureScheme> signature_scheme(Value value) {
  auto text = unit_variant(value);
  if (!text) return std::nullopt;
  if (*text == "ECDSA_SECP256R1_SHA256") return SignatureScheme::ecdsa_secp256r1_sha256;
  if (*text == "ECDSA_SECP384R1_SHA384") return SignatureScheme::ecdsa_secp384r1_sha384;
  if (*text == "ECDSA_SECP521R1_SHA512") return SignatureScheme::ecdsa_secp521r1_sha512;
  if (*text == "ED25519") return SignatureScheme::ed25519;
  if (*text == "ED448") return SignatureScheme::ed448;
  return std::nullopt;
}

std::optional<DeviceCredential> device_credential(Value value) {
  auto fields = record<2>(value, {"credential", "signature_key"});
  if (!fields) return std::nullopt;
  auto credential = record<2>((*fields)[0], {"credential_type", "serialized_credential_content"});
  if (!credential) return std::nullopt;
  auto type = credential_type((*credential)[0]);
  auto content = wrapped_bytes((*credential)[1], "vec");
  auto value_record = record<1>((*fields)[1], {"value"});
  auto key = value_record ? wrapped_bytes((*value_record)[0], "vec") : std::nullopt;
  if (!type || !content || !key) return std::nullopt;
  return DeviceCredential{*type, std::move(*content), std::move(*key)};
}

std::optional<SigningKeyPair> signing_key_pair(Value value) {
  auto fields = record<3>(value, {"private", "public", "signature_scheme"});
  if (!fields) return std::nullopt;
  auto private_key = secret_bytes((*fields)[0]);
  if (!private_key) return std::nullopt;
  auto public_key = bytes((*fields)[1]);
  auto scheme = signature_scheme((*fields)[2]);
  if (!public_key || !scheme) return std::nullopt;
  return SigningKeyPair{std::move(*private_key), std::move(*public_key), *scheme};
}

// The state's four fields, each its last occurrence; the storage is
// scanned as it is met rather than skipped and read again.
struct StateFields {
  std::optional<Value> version, credential, signer;
  bool storage_seen = false;
  std::optional<ScannedStorage> storage;
};

std::optional<StateFields> state_fields(Value state, PrescannedStorage* prescanned) {
  const char* bound = state.text().data() + state.text().size();
  StateFields out;
  if (state.is_object()) {
    Members members(state);
    Key key;
    while (members.next_key(key)) {
      if (key.is("storage")) {
        out.storage_seen = true;
        if (prescanned != nullptr && prescanned->at == members.value_start()) {
          out.storage = std::move(prescanned->storage);
          prescanned->at = nullptr;  // taken
        } else {
          out.storage = scan_storage(members.value_start(), bound);
        }
        if (out.storage) {
          members.resume_after(out.storage->end);
        } else {
          (void)members.value();
        }
      } else if (key.is("version")) {
        out.version = members.value();
      } else if (key.is("credential")) {
        out.credential = members.value();
      } else if (key.is("signer")) {
        out.signer = members.value();
      } else {
        (void)members.value();
      }
    }
    return out;
  }
  auto fields = record<4>(state, {"version", "credential", "signer", "storage"});
  if (!fields) return std::nullopt;
  out.version = (*fields)[0];
  out.credential = (*fields)[1];
  out.signer = (*fields)[2];
  out.storage_seen = true;
  out.storage = scan_storage((*fields)[3].text().data(), bound);
  return out;
}

}  // namespace

Outcome<PrivateState> restore(Value state, mls::Store& store, PrescannedStorage* prescanned) {
  auto fields = state_fields(state, prescanned);
  if (!fields || !fields->version || !fields->credential || !fields->signer || !fields->storage) return rejected();
  auto version = fields->version->integer_at_most(std::numeric_limits<std::uint32_t>::max());
  auto credential = device_credential(*fields->credential);
  auto signer = signing_key_pair(*fields->signer);
  if (!version || !credential || !signer) return rejected();
  if (*version != kStateVersion) return Failure::unsupported_private_state;
  if (!fields->storage->all_base64) return rejected();
  store = std::move(fields->storage->records);
  return PrivateState{static_cast<std::uint32_t>(*version), std::move(*credential), std::move(*signer)};
}

}  // namespace engine
