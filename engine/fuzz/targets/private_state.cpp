// PrivateState: the JSON reading of a caller-held state, the refill of the
// store from its records and the decoding of every group and key package
// record found there. A state that reads must write back to a state that
// reads to the same text again, and the store must give back each record
// once.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "engine/fuzz/support/check.h"
#include "engine/src/lib/json_rules.h"
#include "engine/src/lib/private_state.h"
#include "engine/src/lib/roster.h"
#include "mls/group/group.h"
#include "mls/keypackage/held_key_package.h"

namespace {

using engine::Json;
using engine::fuzz::require;

engine::PrivateState copy_of(const engine::PrivateState& s) {
  return engine::PrivateState{s.version, s.credential, s.signer, s.storage};
}

// Records are filed under a two-byte tag and an id (a group id or a key
// package reference); every suffix is tried as both.
void read_records(const mls::Store& store) {
  std::set<mls::Bytes> ids;
  store.for_each([&](mls::BytesView key, mls::BytesView) {
    if (key.size() >= 2) ids.emplace(key.begin() + 2, key.end());
  });
  for (const auto& id : ids) {
    auto group = mls::group::load_group(store, id);
    if (group.ok() && group->has_value()) {
      (void)engine::roster(mls::group::list_members(**group));
      require(mls::equal(mls::group::read_group_id(**group), id), "a group loads under its own id");
    }
    (void)mls::keypackage::find_key_package(store, id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = engine::parse_json_line(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  auto state = engine::deserialize(std::move(*value));
  if (!state) return 0;

  const std::string written = engine::write_json(engine::serialize(copy_of(*state)));
  auto reread = engine::deserialize(*engine::parse_json_line(written));
  require(reread.has_value(), "a written state reads back");
  require(engine::write_json(engine::serialize(std::move(*reread))) == written, "a state reads back unchanged");

  mls::Store store;
  if (!engine::refill_store(*state, store).ok()) return 0;
  read_records(store);
  engine::persist(*state, store);
  std::set<std::string> keys;
  for (const auto& [key, value_text] : state->storage) {
    require(keys.insert(key).second, "each record is written once");
  }
  require(keys.size() == store.size(), "every record is written");
  mls::Store again;
  require(engine::refill_store(*state, again).ok(), "a written storage refills");
  require(again.size() == store.size(), "a written storage holds the same records");
  return 0;
}
