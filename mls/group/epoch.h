#pragma once

#include "mls/common/result.h"
#include "group_data.h"
#include "mls/schedule/key_schedule.h"

namespace mls::group {

schedule::RatchetPolicy ratchet_policy(const Settings& settings);

// Makes `secrets` the current epoch's of `g`, whose tree and context already
// hold the new epoch; the secret tree starts afresh over the tree's leaves.
// The epoch's resumption PSK is kept when the settings ask for it.
Status install_epoch(GroupData& g, schedule::EpochSecrets& secrets);

// The interim transcript hash that follows a confirmation tag.
void set_interim_hash(GroupData& g, BytesView confirmation_tag);

}  // namespace mls::group
