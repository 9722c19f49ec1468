/*
 * Encodes external PSK IDs and chains injected PSKs into an epoch's psk_secret. Each PSK is
 * extracted against zeros, expanded under a label that carries its encoded ID, index and count,
 * and then extracted together with the running secret.
 */
#include "mls/schedule/psk_secret.h"

#include <cstdint>
#include <limits>

#include "mls/codec/codec.h"
#include "mls/crypto/suite.h"
#include "mls/schedule/key_schedule.h"
#include "mls/schedule/reasons.h"

namespace mls::schedule {
namespace {

constexpr std::uint8_t kPskTypeExternal = 1;

// psk_id_encoded is already encoded, so it is written raw, followed by the big-endian u16 index
// and count.
Bytes encode_psk_label(BytesView psk_id_encoded, std::uint16_t index, std::uint16_t count) {
  codec::Writer w;
  w.raw(psk_id_encoded);
  w.u16(index);
  w.u16(count);
  return w.take();
}

}  // namespace

Bytes encode_external_psk_id(BytesView psk_id, BytesView psk_nonce) {
  codec::Writer w;
  w.u8(kPskTypeExternal);
  // Each of the ID and the nonce is written with the codec's opaque form, not as raw bytes.
  w.opaque(psk_id);
  w.opaque(psk_nonce);
  return w.take();
}

Result<Secret> derive_psk_secret(std::span<const PskInput> psks) {
  // The count is checked before the cast, so the cast cannot truncate. Exactly 65535 PSKs are
  // allowed.
  if (psks.size() > std::numeric_limits<std::uint16_t>::max()) return fail(ScheduleReason::too_many_psks);
  const auto count = static_cast<std::uint16_t>(psks.size());
  const Secret zero = zero_secret();
  // The running secret starts as zeros, which is also what is returned for an empty list.
  Secret psk_secret = zero_secret();
  for (std::uint16_t i = 0; i < count; ++i) {
    const Secret extracted = crypto::extract(zero.view(), psks[i].psk.view());
    const Secret input = crypto::expand_with_label(extracted.view(), "derived psk",
                                                   encode_psk_label(psks[i].psk_id_encoded, i, count),
                                                   crypto::kHashSize);
    // The psk_input goes first and the running secret second. Because each step depends on the one
    // before, reordering the PSKs changes the result.
    psk_secret = crypto::extract(input.view(), psk_secret.view());
  }
  return psk_secret;
}

}  // namespace mls::schedule
