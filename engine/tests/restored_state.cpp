/*
 * Parses one JSON line, runs the engine's restore into a scratch store, and returns the restored
 * state with a second store rebuilt record by record from the scratch one. restore_json first
 * writes a tree out as text, so both entry points share the same path.
 */
#include "tests/restored_state.h"

#include "src/lib/json_reader.h"

namespace engine::testing {

mls::Store detached(const mls::Store& store) {
  mls::Store out;
  store.for_each([&](mls::BytesView key, mls::BytesView value) { out.put(key, value); });
  return out;
}

Outcome<Restored> restore_text(std::string_view text) {
  auto value = json::read_line(text);
  if (!value) return Failure::invalid_request;  // not JSON
  mls::Store store;
  auto state = restore(*value, store);
  if (!state.ok()) return state.error();
  return Restored{std::move(*state), detached(store)};
}

Outcome<Restored> restore_json(const reference::Json& state) { return restore_text(reference::write(state)); }

}  // namespace engine::testing
