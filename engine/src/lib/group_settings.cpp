/*
 * Gives each group default settings fixed at the current clock.
 */
#include "src/lib/group_settings.h"

#include "src/lib/clock.h"

namespace engine {

mls::group::Settings group_settings() { return mls::group::default_settings(now_seconds()); }

}  // namespace engine
