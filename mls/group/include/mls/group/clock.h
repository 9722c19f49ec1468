#pragma once

#include <chrono>
#include <cstdint>

namespace mls::group {

// Seconds since the Unix epoch; a clock before 1970 counts as 1970.
inline std::uint64_t wall_clock_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

}  // namespace mls::group
