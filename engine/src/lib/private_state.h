#pragma once

// The device's whole private memory, held by the caller between requests.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/src/lib/json_rules.h"
#include "engine/src/lib/outcome.h"
#include "mls/common/bytes.h"
#include "mls/common/secret.h"
#include "mls/common/store.h"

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

struct PrivateState {
  std::uint32_t version = 1;
  DeviceCredential credential;
  SigningKeyPair signer;
  // (base64 key, base64 value) pairs of the store's records.
  std::vector<std::pair<std::string, std::string>> storage;
};

inline constexpr std::uint32_t kStateVersion = 1;

// Accepts the object and the array form of every record. The value is
// consumed: storage strings are moved out of it rather than copied.
std::optional<PrivateState> deserialize(Json&& value);
Json serialize(PrivateState&& state);

// Fills an empty store from `storage`; later pairs replace earlier ones.
Check refill_store(const PrivateState& state, mls::Store& store);
// Replaces `storage` with the store's records.
void persist(PrivateState& state, const mls::Store& store);

}  // namespace engine
