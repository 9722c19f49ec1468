// PrivateState: the engine's reading of a caller-held state, straight into
// the store, the decoding of every group and key package record found
// there, and the writing back. A state that reads must write back to a
// state that reads to the same fields and records, each record once.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support/check.h"
#include "src/lib/json_reader.h"
#include "src/lib/private_state.h"
#include "src/lib/roster.h"
#include "tests/reference_json.h"
#include "mls/group/group.h"
#include "mls/keypackage/held_key_package.h"

namespace {

using engine::fuzz::require;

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
      (void)engine::roster(mls::group::list_member_views(**group));
      require(mls::equal(mls::group::read_group_id(**group), id), "a group loads under its own id");
    }
    (void)mls::keypackage::find_key_package(store, id);
  }
}

std::vector<std::pair<mls::Bytes, mls::Bytes>> records_of(const mls::Store& store) {
  std::vector<std::pair<mls::Bytes, mls::Bytes>> out;
  store.for_each([&](mls::BytesView key, mls::BytesView value) {
    out.emplace_back(mls::Bytes(key.begin(), key.end()), mls::Bytes(value.begin(), value.end()));
  });
  std::sort(out.begin(), out.end());
  return out;
}

bool same_state(const engine::PrivateState& a, const engine::PrivateState& b) {
  return a.version == b.version && a.credential.credential_type == b.credential.credential_type &&
         a.credential.content == b.credential.content && a.credential.signature_key == b.credential.signature_key &&
         a.signer.private_key == b.signer.private_key && a.signer.public_key == b.signer.public_key &&
         a.signer.scheme == b.signer.scheme;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto value = engine::json::read_line(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  mls::Store store;
  auto state = engine::restore(*value, store);
  if (!state.ok()) return 0;
  read_records(store);

  std::string written;
  engine::append_state(written, *state, store);
  auto reread_value = engine::json::read_line(written);
  require(reread_value.has_value(), "a written state is JSON");
  mls::Store again;
  auto reread = engine::restore(*reread_value, again);
  require(reread.ok(), "a written state reads back");
  require(same_state(*state, *reread), "a state reads back with the same fields");
  require(records_of(store) == records_of(again), "a state reads back with the same records");

  auto tree = engine::reference::parse_line(written);
  require(tree.has_value() && tree->is_object() && (*tree)["storage"].is_array(), "the storage is an array");
  std::set<std::string> keys;
  for (const auto& pair : (*tree)["storage"]) {
    require(keys.insert(pair[0].get<std::string>()).second, "each record is written once");
  }
  require(keys.size() == store.size(), "every record is written");
  return 0;
}
