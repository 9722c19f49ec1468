#pragma once

#include "src/lib/json_writer.h"
#include "src/lib/outcome.h"
#include "src/lib/platform.h"
#include "src/lib/private_state.h"
#include "src/lib/request.h"

namespace engine {

// One entry of the dispatch: reads its own keys from the request, changes
// records only through the platform's store, and gives its result object.
using Operation = Outcome<json::ObjectText> (*)(const Request& request, MlsPlatform& platform,
                                                const PrivateState& state);

}  // namespace engine
