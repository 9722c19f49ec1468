#pragma once

#include <string>

#include "src/lib/known_roster.h"
#include "src/lib/known_signer.h"
#include "src/lib/outcome.h"
#include "src/lib/request.h"

namespace engine {

// Performs one request and appends its Reply envelope {"result", "state"}
// to `out`; on failure gives the text and appends nothing. Nothing of the
// request survives a failure. `known` and `roster`, when given, are kept by
// the caller from one request to the next.
Check execute(const Request& request, std::string& out, KnownSigner* known = nullptr,
              KnownRoster* roster = nullptr);

}  // namespace engine
