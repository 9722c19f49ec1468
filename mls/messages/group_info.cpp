/*
 * Encodes a GroupInfo as its signed fields followed by the signature. write_tbs writes everything
 * but the signature, so group_info_tbs gives exactly the signed bytes. read expects the same
 * order, with the signature last.
 */
#include "mls/messages/group_info.h"

#include "list_codec.h"

namespace mls {
namespace {

void write_tbs(codec::Writer& w, const GroupInfo& info) {
  write(w, info.group_context);
  write(w, info.extensions);
  w.opaque(info.confirmation_tag);
  w.u32(info.signer.value);
}

}  // namespace

void write(codec::Writer& w, const GroupInfo& info) {
  write_tbs(w, info);
  w.opaque(info.signature);
}

bool read(codec::Reader& r, GroupInfo& info) {
  return read(r, info.group_context) && read(r, info.extensions) && r.opaque(info.confirmation_tag) &&
         r.u32(info.signer.value) && r.opaque(info.signature);
}

Bytes encode(const GroupInfo& info) { return detail::encode_with(info); }

Result<GroupInfo> decode_group_info(BytesView data) { return detail::decode_with<GroupInfo>(data); }

Bytes group_info_tbs(const GroupInfo& info) {
  codec::Writer w;
  write_tbs(w, info);
  return w.take();
}

}  // namespace mls
