/*
 * Encodes a Sender as a u8 type followed by a u32 only for member (leaf index) and external
 * (sender index) senders; other types in the accepted member..new_member_commit range carry no
 * index.
 */
#include "mls/messages/sender.h"

#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const Sender& sender) {
  detail::write_u8_enum(w, sender.sender_type);
  if (sender.sender_type == SenderType::member) w.u32(sender.leaf_index.value);
  if (sender.sender_type == SenderType::external) w.u32(sender.sender_index);
}

bool read(codec::Reader& r, Sender& sender) {
  // Reset so the index that the type does not carry reads as its default.
  sender = Sender{};
  if (!detail::read_u8_enum(r, sender.sender_type, SenderType::member, SenderType::new_member_commit)) return false;
  if (sender.sender_type == SenderType::member) return r.u32(sender.leaf_index.value);
  if (sender.sender_type == SenderType::external) return r.u32(sender.sender_index);
  return true;
}

}  // namespace mls
