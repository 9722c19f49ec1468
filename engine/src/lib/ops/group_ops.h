#pragma once

#include "engine/src/lib/operation.h"

namespace engine {

Outcome<Json> group_create(const Json& request, MlsPlatform& platform, const PrivateState& state);
Outcome<Json> group_remove(const Json& request, MlsPlatform& platform, const PrivateState& state);
Outcome<Json> group_add(const Json& request, MlsPlatform& platform, const PrivateState& state);
Outcome<Json> group_add_many(const Json& request, MlsPlatform& platform, const PrivateState& state);
Outcome<Json> group_join(const Json& request, MlsPlatform& platform, const PrivateState& state);
Outcome<Json> message_encrypt(const Json& request, MlsPlatform& platform, const PrivateState& state);
Outcome<Json> message_process(const Json& request, MlsPlatform& platform, const PrivateState& state);
Outcome<Json> commit_process(const Json& request, MlsPlatform& platform, const PrivateState& state);

}  // namespace engine
