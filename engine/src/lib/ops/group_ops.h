/*
 * Declares the group and message operations. Each one reads its fields from the parsed request,
 * works in the request's platform with the device's state, and gives either a reply object or a
 * Failure.
 */
#pragma once

#include "src/lib/operation.h"

namespace engine {

Outcome<json::ObjectText> group_create(const Request& request, MlsPlatform& platform, const PrivateState& state);
Outcome<json::ObjectText> group_remove(const Request& request, MlsPlatform& platform, const PrivateState& state);
Outcome<json::ObjectText> group_add(const Request& request, MlsPlatform& platform, const PrivateState& state);
Outcome<json::ObjectText> group_add_many(const Request& request, MlsPlatform& platform, const PrivateState& state);
Outcome<json::ObjectText> group_join(const Request& request, MlsPlatform& platform, const PrivateState& state);
Outcome<json::ObjectText> message_encrypt(const Request& request, MlsPlatform& platform, const PrivateState& state);
// This and commit_process share one receive path and differ only in what they accept and apply.
Outcome<json::ObjectText> message_process(const Request& request, MlsPlatform& platform, const PrivateState& state);
Outcome<json::ObjectText> commit_process(const Request& request, MlsPlatform& platform, const PrivateState& state);

}  // namespace engine
