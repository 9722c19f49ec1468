#pragma once

// The per-epoch key schedule (RFC 9420 section 8): from the previous epoch's
// init_secret, the commit secret, the PSK secret and the new GroupContext to
// every secret the epoch needs.

#include <cstddef>
#include <string_view>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/crypto/suite.h"
#include "mls/messages/group_context.h"

namespace mls::schedule {

// Everything derived for one epoch. The epoch_secret itself is consumed by the
// derivation and not kept. joiner_secret and welcome_secret are only needed
// by a committer that builds a Welcome; callers drop them otherwise.
struct EpochSecrets {
  Secret joiner_secret;
  Secret welcome_secret;
  Secret sender_data_secret;
  Secret encryption_secret;
  Secret exporter_secret;
  Secret external_secret;
  Secret confirmation_key;
  Secret membership_key;
  Secret resumption_psk;
  Secret epoch_authenticator;
  // The init_secret of the following epoch.
  Secret init_secret;
};

// KDF.Nh zero bytes: the commit secret of a commit without a path, and the
// PSK secret when no PSK is injected.
Secret zero_secret();

Secret derive_joiner_secret(BytesView previous_init_secret, BytesView commit_secret, const GroupContext& context);

// A joiner needs this before it can read the GroupContext from the Welcome.
Secret derive_welcome_secret(BytesView joiner_secret, BytesView psk_secret);

// Entry for existing members processing or creating a commit.
EpochSecrets derive_epoch(BytesView previous_init_secret, BytesView commit_secret, BytesView psk_secret,
                          const GroupContext& context);

// Entry for a new member joining from a Welcome.
EpochSecrets derive_epoch_from_joiner(BytesView joiner_secret, BytesView psk_secret, const GroupContext& context);

// The group's HPKE key pair for external commits.
Result<crypto::HpkeKeyPair> derive_external_key_pair(BytesView external_secret);

// Largest MLS-Exporter output: the HKDF-Expand limit of 255 * Nh bytes.
inline constexpr std::size_t kMaxExportLength = 255 * crypto::kHashSize;

// MLS-Exporter(label, context, length); fails above kMaxExportLength.
Result<Secret> export_secret(BytesView exporter_secret, std::string_view label, BytesView context,
                             std::size_t length);

}  // namespace mls::schedule
