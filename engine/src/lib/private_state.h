#pragma once

// The device's whole private memory, held by the caller between requests:
// its credential and signature key pair here, its MLS records in the
// request's store.

#include <cstdint>
#include <string>

#include "mls/common/bytes.h"
#include "mls/common/secret.h"
#include "mls/common/store.h"
#include "src/lib/json_reader.h"
#include "src/lib/outcome.h"
#include "src/lib/storage_scan.h"

namespace engine {

// An RFC 9420 credential type as the state writes it: the two named types,
// or a GREASE or other code that is carried unchanged.
struct CredentialType {
  enum class Form { basic, x509, grease, other };
  Form form = Form::basic;
  std::uint16_t code = 1;
  bool operator==(const CredentialType&) const = default;
};

enum class SignatureScheme { ecdsa_secp256r1_sha256, ecdsa_secp384r1_sha384, ecdsa_secp521r1_sha512, ed25519, ed448 };

struct DeviceCredential {
  CredentialType credential_type;
  mls::Bytes content;        // the identity bytes for a basic credential
  mls::Bytes signature_key;  // the device's signature public key
};

struct SigningKeyPair {
  mls::Secret private_key;
  mls::Bytes public_key;
  SignatureScheme scheme = SignatureScheme::ed25519;
};

// The state without its records, which live in the store.
struct PrivateState {
  std::uint32_t version = 1;
  DeviceCredential credential;
  SigningKeyPair signer;
};

inline constexpr std::uint32_t kStateVersion = 1;

// Reads a state in any accepted form and fills the empty `store` with its
// records, in this order of failures: not a state, "MLS operation
// rejected"; a version other than 1, "Unsupported private state"; a record
// that is not base64, "MLS operation rejected". Records are kept as their
// text in the line, decoded when read, so the line must outlive the store.
// A storage the line's reader scanned already (`prescanned`) is taken rather
// than scanned again when it is the one the state holds.
Outcome<PrivateState> restore(json::Value state, mls::Store& store, PrescannedStorage* prescanned = nullptr);

// Appends the state in its object form with the store's records as its
// storage. A record still held as the text it came in is copied as it is.
void append_state(std::string& out, const PrivateState& state, const mls::Store& store);
// At least the length append_state() writes.
std::size_t state_size_bound(const PrivateState& state, const mls::Store& store);

}  // namespace engine
