#pragma once

#include <string>

#include "src/lib/known_signer.h"
#include "src/lib/outcome.h"
#include "src/lib/request.h"
#include "src/lib/tree_memo.h"

namespace engine {

// Performs one request and appends its Reply envelope {"result", "state"}
// to `out`; on failure gives the text and appends nothing. Nothing of the
// request survives a failure. `known` and `tree_memo`, when given, are kept by
// the caller from one request to the next.
Check execute(const Request& request, std::string& out, KnownSigner* known = nullptr, TreeMemo* tree_memo = nullptr);

}  // namespace engine
