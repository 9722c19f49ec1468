#pragma once

// The engine's one clock: seconds since the Unix epoch, for KeyPackage
// lifetimes.

#include <cstdint>

namespace engine {

std::uint64_t now_seconds();

}  // namespace engine
