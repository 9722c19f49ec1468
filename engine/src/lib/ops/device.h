#pragma once

#include <string_view>

#include "engine/src/lib/operation.h"

namespace engine {

inline constexpr std::size_t kMaxIdentityBytes = 1024;

// A fresh state for a new device with the given identity.
Outcome<PrivateState> new_device(std::string_view identity);
Outcome<Json> device_new_result(const PrivateState& state);

Outcome<Json> device_key_package(const Json& request, MlsPlatform& platform, const PrivateState& state);

}  // namespace engine
