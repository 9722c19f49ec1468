#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/common/secret.h"
#include "mls/messages/hpke_ciphertext.h"
#include "mls/messages/psk_id.h"

namespace mls {

// GroupSecrets (RFC 9420 section 12.4.3.1), the plaintext HPKE-encrypted to
// each new member. PathSecret is a struct of one opaque<V>.
struct GroupSecrets {
  Secret joiner_secret;
  std::optional<Secret> path_secret;
  std::vector<PreSharedKeyID> psks;
  bool operator==(const GroupSecrets&) const = default;
};

struct EncryptedGroupSecrets {
  Bytes new_member;  // KeyPackageRef
  HPKECiphertext encrypted_group_secrets;
  bool operator==(const EncryptedGroupSecrets&) const = default;
};

// Welcome (RFC 9420 section 12.4.3.1).

struct Welcome {
  std::uint16_t cipher_suite = 0x0001;
  std::vector<EncryptedGroupSecrets> secrets;
  Bytes encrypted_group_info;
  bool operator==(const Welcome&) const = default;
};

void write(codec::Writer& w, const GroupSecrets& secrets);
bool read(codec::Reader& r, GroupSecrets& secrets);
void write(codec::Writer& w, const EncryptedGroupSecrets& secrets);
bool read(codec::Reader& r, EncryptedGroupSecrets& secrets);
void write(codec::Writer& w, const Welcome& welcome);
bool read(codec::Reader& r, Welcome& welcome);

// The encoding holds the joiner and path secrets, so it comes back as a Secret.
Secret encode(const GroupSecrets& secrets);
Result<GroupSecrets> decode_group_secrets(BytesView data);
Bytes encode(const EncryptedGroupSecrets& secrets);
Result<EncryptedGroupSecrets> decode_encrypted_group_secrets(BytesView data);
Bytes encode(const Welcome& welcome);
Result<Welcome> decode_welcome(BytesView data);

}  // namespace mls
