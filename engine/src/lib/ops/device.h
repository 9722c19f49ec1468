#pragma once

#include <string_view>

#include "src/lib/operation.h"

namespace engine {

inline constexpr std::size_t kMaxIdentityBytes = 1024;

// A fresh state for a new device with the given identity.
Outcome<PrivateState> new_device(std::string_view identity);
json::ObjectText device_new_result(const PrivateState& state);

Outcome<json::ObjectText> device_key_package(const Request& request, MlsPlatform& platform, const PrivateState& state);

}  // namespace engine
