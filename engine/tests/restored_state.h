#pragma once

// A state read by the engine's own restore, with its records decoded into
// a store of their own, so that nothing refers to the text they came from.

#include <string>
#include <string_view>

#include "src/lib/outcome.h"
#include "src/lib/private_state.h"
#include "tests/reference_json.h"
#include "mls/common/store.h"

namespace engine::testing {

struct Restored {
  PrivateState state;
  mls::Store store;
};

// The restore's failure text, or the state. `text` must be a JSON value.
Outcome<Restored> restore_text(std::string_view text);
Outcome<Restored> restore_json(const reference::Json& state);

// A copy of the store whose values are all bytes.
mls::Store detached(const mls::Store& store);

}  // namespace engine::testing
