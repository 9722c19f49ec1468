#pragma once

// Internal to mls/crypto and its tests: the steps of HPKE base mode
// (RFC 9180) with DHKEM(X25519, HKDF-SHA256), HKDF-SHA256 and AES-128-GCM,
// exposed so that the published test vector can be checked step by step with
// a fixed ephemeral key.

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/crypto/suite.h"

namespace mls::crypto::internal {

// X25519(private_key, public_key); refuses wrong sizes and an all-zero
// output (a low-order public key).
Result<Secret> x25519(BytesView private_key, BytesView public_key);

// What KeySchedule gives for the single message MLS seals under it.
struct HpkeContext {
  Secret shared_secret;  // the KEM's output
  Secret key;
  Secret base_nonce;
};

struct HpkeSenderSetup {
  Bytes enc;
  HpkeContext context;
};

// LabeledExtract("", "info_hash", info): all KeySchedule takes from the
// info, so seals to many recipients under one info may hash it once.
Secret hpke_info_hash(BytesView info);

// SetupBaseS with the ephemeral private key given instead of drawn.
Result<HpkeSenderSetup> setup_base_sender(BytesView recipient_public, BytesView ephemeral_private, BytesView info);
Result<HpkeSenderSetup> setup_base_sender_hashed(BytesView recipient_public, BytesView ephemeral_private,
                                                 BytesView info_hash);
// SetupBaseR; the second takes the recipient's public key as given.
Result<HpkeContext> setup_base_receiver(BytesView enc, BytesView recipient_private, BytesView info);
Result<HpkeContext> setup_base_receiver(BytesView enc, const HpkeKeyPair& recipient, BytesView info);

// SealBase at sequence number 0 with the ephemeral private key given.
Result<HpkeSealed> seal_with_ephemeral(BytesView recipient_public, BytesView ephemeral_private, BytesView info,
                                       BytesView aad, BytesView plaintext);
Result<HpkeSealed> seal_with_info_hash(BytesView recipient_public, BytesView ephemeral_private, BytesView info_hash,
                                       BytesView aad, BytesView plaintext);
// SealBase with a fresh ephemeral key and the info given by its hash.
Result<HpkeSealed> hpke_seal_hashed(BytesView public_key, BytesView info_hash, BytesView aad, BytesView plaintext);

}  // namespace mls::crypto::internal
