// Writing a PrivateState into the reply: the object form with keys in byte
// order, and the store's records as its storage, where a record that still
// holds the text it came in is copied rather than decoded and encoded.

#include <charconv>

#include "src/lib/base64.h"
#include "src/lib/json_writer.h"
#include "src/lib/private_state.h"

namespace engine {

namespace {

void append_bytes(std::string& out, mls::BytesView data) {
  out.push_back('[');
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::append_unsigned(out, data[i]);
  }
  out.push_back(']');
}

void append_credential_type(std::string& out, const CredentialType& type) {
  using Form = CredentialType::Form;
  switch (type.form) {
    case Form::basic:
      out += "\"Basic\"";
      return;
    case Form::x509:
      out += "\"X509\"";
      return;
    case Form::grease:
    case Form::other:
      out += type.form == Form::grease ? "{\"Grease\":" : "{\"Other\":";
      json::append_unsigned(out, type.code);
      out.push_back('}');
      return;
  }
}

const char* scheme_name(SignatureScheme scheme) {
  switch (scheme) {
    case SignatureScheme::ecdsa_secp256r1_sha256:
      return "ECDSA_SECP256R1_SHA256";
    case SignatureScheme::ecdsa_secp384r1_sha384:
      return "ECDSA_SECP384R1_SHA384";
    case SignatureScheme::ecdsa_secp521r1_sha512:
      return "ECDSA_SECP521R1_SHA512";
    case SignatureScheme::ed25519:
      return "ED25519";
    case SignatureScheme::ed448:
      return "ED448";
  }
  return "ED25519";  // unreachable: every scheme is listed
}

// Room for the storage, so a large state is written without regrowing.
std::size_t storage_size(const mls::Store& store) {
  std::size_t size = 2;
  store.for_each_held([&](mls::BytesView key, const mls::Store::Value& value) {
    size +=
        8 + base64_size(key.size()) + (value.is_encoded() ? value.text().size() : base64_size(value.bytes().size()));
  });
  return size;
}

void append_storage(std::string& out, const mls::Store& store) {
  out.push_back('[');
  bool first = true;
  store.for_each_held([&](mls::BytesView key, const mls::Store::Value& value) {
    out += first ? "[\"" : ",[\"";
    first = false;
    append_base64(out, key);
    out += "\",\"";
    if (value.is_encoded()) {
      out += value.text();
    } else {
      append_base64(out, value.bytes().view());
    }
    out += "\"]";
  });
  out.push_back(']');
}

}  // namespace

std::size_t state_size_bound(const PrivateState& state, const mls::Store& store) {
  // A byte list is written as decimals: at most four characters a byte.
  const std::size_t lists = state.credential.content.size() + state.credential.signature_key.size() +
                            state.signer.private_key.size() + state.signer.public_key.size();
  return storage_size(store) + 4 * lists + 256;
}

void append_state(std::string& out, const PrivateState& state, const mls::Store& store) {
  // The private key is written before the storage: the text must not move
  // after it, or a copy of the key would be left in a freed buffer.
  json::reserve_wiping(out, out.size() + state_size_bound(state, store));
  out += "{\"credential\":{\"credential\":{\"credential_type\":";
  append_credential_type(out, state.credential.credential_type);
  out += ",\"serialized_credential_content\":{\"vec\":";
  append_bytes(out, state.credential.content);
  out += "}},\"signature_key\":{\"value\":{\"vec\":";
  append_bytes(out, state.credential.signature_key);
  out += "}}},\"signer\":{\"private\":";
  append_bytes(out, state.signer.private_key.view());
  out += ",\"public\":";
  append_bytes(out, state.signer.public_key);
  out += ",\"signature_scheme\":\"";
  out += scheme_name(state.signer.scheme);
  out += "\"},\"storage\":";
  append_storage(out, store);
  out += ",\"version\":";
  json::append_unsigned(out, state.version);
  out.push_back('}');
}

}  // namespace engine
