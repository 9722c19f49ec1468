/*
 * Writes a credential as its type in 16 bits, then a basic identity or a certificate chain, and
 * reads one back. Decoding accepts only types from basic to x509.
 */
#include "mls/messages/credential.h"

#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const Credential& cred) {
  detail::write_u16_enum(w, cred.type());
  if (const auto* basic = std::get_if<BasicCredential>(&cred.content)) {
    w.opaque(basic->identity);
  } else {
    // Each Certificate is a struct holding one opaque<V>.
    detail::write_opaque_list(w, std::get<X509Credential>(cred.content).certificates);
  }
}

bool read(codec::Reader& r, Credential& cred) {
  CredentialType type{};
  if (!detail::read_u16_enum(r, type, CredentialType::basic, CredentialType::x509)) return false;
  if (type == CredentialType::basic) {
    BasicCredential basic;
    if (!r.opaque(basic.identity)) return false;
    cred.content = std::move(basic);
    return true;
  }
  // Any accepted type other than basic is read as a certificate chain of at most
  // kMaxCertificateChain entries.
  X509Credential x509;
  if (!detail::read_opaque_list(r, x509.certificates, kMaxCertificateChain)) return false;
  cred.content = std::move(x509);
  return true;
}

}  // namespace mls
