#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "mls/codec/codec.h"

namespace mls {

// Credential types with a defined body (RFC 9420 section 5.3). Any other
// type, GREASE included, has no body format on the wire and is refused when
// decoding: GREASE is never sent as a credential type, and an unknown body
// cannot be skipped because it carries no length of its own.
enum class CredentialType : std::uint16_t { basic = 1, x509 = 2 };

struct BasicCredential {
  Bytes identity;
  bool operator==(const BasicCredential&) const = default;
};

// DER certificates, end-entity first.
struct X509Credential {
  std::vector<Bytes> certificates;
  bool operator==(const X509Credential&) const = default;
};

struct Credential {
  std::variant<BasicCredential, X509Credential> content;

  CredentialType type() const {
    return std::holds_alternative<BasicCredential>(content) ? CredentialType::basic : CredentialType::x509;
  }
  static Credential basic(Bytes identity) { return Credential{BasicCredential{std::move(identity)}}; }
  bool operator==(const Credential&) const = default;
};

void write(codec::Writer& w, const Credential& cred);
bool read(codec::Reader& r, Credential& cred);

}  // namespace mls
