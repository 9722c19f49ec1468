#pragma once

// What the group and message operations share: loading the request's group,
// the settings every group gets, and the device's signer and credential.

#include <cstdint>

#include <string>

#include "engine/src/lib/outcome.h"
#include "engine/src/lib/platform.h"
#include "engine/src/lib/private_state.h"
#include "engine/src/lib/request.h"
#include "mls/group/group.h"

namespace engine {

// "group" read, its group loaded: "Missing group", "MLS operation rejected"
// or "Group not available on this device".
Outcome<mls::group::Group> group(const mls::Store& store, const Request& request);
// The same, loaded only for application messages (it reads `store` in place,
// so the store must outlive it).
Outcome<mls::group::MessageGroup> message_group(const mls::Store& store, const Request& request);

mls::group::Settings group_settings();
mls::group::Signer signer_of(const PrivateState& state);
// The device's credential as MLS carries it; only basic credentials can be
// presented.
Outcome<mls::Credential> credential_of(const PrivateState& state);

std::uint64_t now_seconds();

// The roster of the group's members (JSON text), as every result's "members".
Outcome<std::string> members_of(const mls::group::Group& group);
Outcome<std::string> members_of(const mls::group::MessageGroup& group);

}  // namespace engine
