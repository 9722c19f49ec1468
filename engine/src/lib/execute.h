#pragma once

#include "engine/src/lib/json_rules.h"
#include "engine/src/lib/outcome.h"

namespace engine {

// Performs one request: the Reply envelope {"result", "state"} or the
// failure text. Nothing of the request survives a failure.
Outcome<Json> execute(Json request);

}  // namespace engine
