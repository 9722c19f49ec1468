/*
 * Encodes a PreSharedKeyID as a u8 psk_type, then either the external psk_id or the resumption
 * usage, group id and epoch, and finally the psk_nonce, which every type carries.
 */
#include "mls/messages/psk_id.h"

#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const PreSharedKeyID& id) {
  detail::write_u8_enum(w, id.psk_type);
  // Any type other than external takes the resumption layout here, and read accepts only
  // external..resumption.
  if (id.psk_type == PskType::external) {
    w.opaque(id.psk_id);
  } else {
    detail::write_u8_enum(w, id.usage);
    w.opaque(id.psk_group_id);
    w.u64(id.psk_epoch);
  }
  w.opaque(id.psk_nonce);
}

bool read(codec::Reader& r, PreSharedKeyID& id) {
  // Resets the id first so fields of the branch that is not read stay default. For example, a
  // reused id does not keep psk_group_id after decoding an external PSK.
  id = PreSharedKeyID{};
  if (!detail::read_u8_enum(r, id.psk_type, PskType::external, PskType::resumption)) return false;
  const bool body_ok =
      id.psk_type == PskType::external
          ? r.opaque(id.psk_id)
          : detail::read_u8_enum(r, id.usage, ResumptionPskUsage::application, ResumptionPskUsage::branch) &&
                r.opaque(id.psk_group_id) && r.u64(id.psk_epoch);
  return body_ok && r.opaque(id.psk_nonce);
}

Bytes encode(const PreSharedKeyID& id) { return detail::encode_with(id); }

Result<PreSharedKeyID> decode_pre_shared_key_id(BytesView data) { return detail::decode_with<PreSharedKeyID>(data); }

}  // namespace mls
