#pragma once

// The settings every group of this engine gets.

#include "mls/group/settings.h"

namespace engine {

mls::group::Settings group_settings();

}  // namespace engine
