#pragma once

#include <cstdint>

#include "mls/codec/codec.h"
#include "mls/messages/extension.h"
#include "mls/messages/group_context.h"
#include "mls/tree/tree_math.h"

namespace mls {

// GroupInfo (RFC 9420 section 12.4.3).
struct GroupInfo {
  GroupContext group_context;
  Extensions extensions;
  Bytes confirmation_tag;
  tree::LeafIndex signer;
  Bytes signature;
  bool operator==(const GroupInfo&) const = default;
};

void write(codec::Writer& w, const GroupInfo& info);
bool read(codec::Reader& r, GroupInfo& info);
Bytes encode(const GroupInfo& info);
Result<GroupInfo> decode_group_info(BytesView data);

// GroupInfoTBS: every field but the signature, signed as "GroupInfoTBS".
Bytes group_info_tbs(const GroupInfo& info);

}  // namespace mls
