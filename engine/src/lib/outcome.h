#pragma once

// The engine's results: the MLS library's Result with the engine's failures.

#include "src/lib/errors.h"
#include "mls/common/result.h"

namespace engine {

template <class T>
using Outcome = mls::Result<T, Failure>;
using Check = mls::Result<void, Failure>;

}  // namespace engine
