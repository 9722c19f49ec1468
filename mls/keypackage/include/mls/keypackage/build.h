#pragma once

// Building our own KeyPackages (RFC 9420 section 10).

#include <cstdint>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/store.h"
#include "mls/messages/credential.h"
#include "mls/messages/key_package.h"

namespace mls::keypackage {

// The lifetime of our leaf nodes (KeyPackages and the leaf of a group we
// create): valid from an hour before `now` (to absorb clock skew) for twelve
// weeks after it.
inline constexpr std::uint64_t kLifetimeLeadSeconds = 3600;
inline constexpr std::uint64_t kLifetimeSeconds = 7'257'600;
Lifetime our_lifetime(std::uint64_t now);

// What our leaf nodes advertise: mls10; suites 0x0001, 0x0002, 0x0003,
// 0x004D; basic credentials; no extensions or proposals beyond the defaults,
// but last_resort when the KeyPackage carries it.
Capabilities our_capabilities(bool last_resort);

// A KeyPackage for cipher suite 0x0001 with fresh init and leaf encryption
// key pairs, signed (leaf and package) with the given signature key pair.
// Its private keys are kept in `store` (see held_key_package.h). Only basic
// credentials are accepted, the only type we advertise. The public key is
// computed from the private key and compared, unless `public_key_checked`
// says the caller knows it is that key (one that checked it once and
// remembers it): it is then taken as it is, a scalar multiplication saved.
Result<KeyPackage> build_key_package(Store& store, BytesView signature_private_key, BytesView signature_public_key,
                                     const Credential& credential, bool last_resort, std::uint64_t now_seconds,
                                     bool public_key_checked = false);

}  // namespace mls::keypackage
