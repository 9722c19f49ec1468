#include "engine/src/lib/group_settings.h"

#include "engine/src/lib/clock.h"

namespace engine {

mls::group::Settings group_settings() { return mls::group::default_settings(now_seconds()); }

}  // namespace engine
