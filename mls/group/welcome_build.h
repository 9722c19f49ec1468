#pragma once

#include "mls/common/result.h"
#include "mls/group/group.h"
#include "group_data.h"
#include "proposals.h"
#include "mls/schedule/key_schedule.h"
#include "mls/treekem/treekem.h"

namespace mls::group {

// The Welcome for the members a commit adds: the signed GroupInfo of the new
// epoch (with the ratchet tree when the settings say so), encrypted under
// the welcome secret, and each newcomer's GroupSecrets sealed to its init key.
Result<Welcome> build_welcome(const GroupData& next, const treekem::CommitPath& path, const AppliedProposals& applied,
                              const schedule::EpochSecrets& secrets, BytesView confirmation_tag, const Signer& signer);

// AEAD key and nonce for the GroupInfo, from the welcome secret.
Secret welcome_key(BytesView welcome_secret);
Secret welcome_nonce(BytesView welcome_secret);

}  // namespace mls::group
