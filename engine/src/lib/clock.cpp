/*
 * Gives the engine's clock by reading the group layer's wall clock.
 */
#include "src/lib/clock.h"

#include "mls/group/clock.h"

namespace engine {

std::uint64_t now_seconds() { return mls::group::wall_clock_seconds(); }

}  // namespace engine
