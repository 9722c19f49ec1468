#pragma once

#include <string>

#include "engine/src/lib/outcome.h"
#include "engine/src/lib/request.h"

namespace engine {

// Performs one request and appends its Reply envelope {"result", "state"}
// to `out`; on failure gives the text and appends nothing. Nothing of the
// request survives a failure.
Check execute(const Request& request, std::string& out);

}  // namespace engine
