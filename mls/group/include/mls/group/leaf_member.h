#pragma once

#include <cstdint>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/group/reasons.h"
#include "mls/messages/credential.h"
#include "mls/tree/tree_math.h"

namespace mls {

// One non-blank leaf of a group's tree, as callers see a member.
struct LeafMember {
  tree::LeafIndex leaf_index;
  Credential credential;
  Bytes signature_key;
  Bytes encryption_key;
};

// A member as views into the group it was listed from, valid while that
// group lives: what a roster needs, without copying a credential.
struct MemberView {
  tree::LeafIndex leaf_index;
  CredentialType credential_type = CredentialType::basic;
  BytesView identity;  // a basic credential's content; empty for other types
  BytesView signature_key;
};

inline Result<BytesView> basic_identity(const MemberView& member) {
  if (member.credential_type != CredentialType::basic) return fail(GroupReason::credential_not_basic);
  return member.identity;
}

// The identity of a basic credential; other credential types have none.
inline Result<Bytes> basic_identity(const Credential& credential) {
  if (const auto* basic = std::get_if<BasicCredential>(&credential.content)) return basic->identity;
  return fail(GroupReason::credential_not_basic);
}

}  // namespace mls
