// One record of a fixed store replaced by the input, then used: bob's group
// records, loaded in whole and for messages and then receiving, committing
// and sending; or dave's and
// erin's key package records, used to join. Records are picked by their
// place in key order, which does not depend on the keys of the run. With a
// record left as it was, everything must succeed.
//
// Input: store (even: bob's group, odd: the joiners' key packages), record
// index, then the record's new value.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/fixture.h"
#include "src/lib/device_signer.h"
#include "src/lib/group_settings.h"
#include "src/lib/roster.h"
#include "mls/group/group.h"

namespace {

using engine::fuzz::require;
using engine::fuzz::Sent;

std::vector<mls::Bytes> sorted_keys(const mls::Store& store) {
  std::vector<mls::Bytes> keys;
  store.for_each([&](mls::BytesView key, mls::BytesView) { keys.emplace_back(key.begin(), key.end()); });
  std::sort(keys.begin(), keys.end());
  return keys;
}

struct World {
  engine::fuzz::GroupFixture fixture = engine::fuzz::make_group_fixture();
  mls::Store bob_store = engine::fuzz::store_of(fixture.bob.state);
  mls::Store joiners = engine::fuzz::join_store(fixture);
  engine::PrivateState bob = engine::fuzz::private_state_of(fixture.bob.state);
  std::vector<mls::Bytes> bob_keys = sorted_keys(bob_store);
  std::vector<mls::Bytes> joiner_keys = sorted_keys(joiners);
};

const World& world() {
  static const World w;
  return w;
}

const mls::Bytes& message(const World& w, Sent which) { return w.fixture.messages[static_cast<std::size_t>(which)]; }

// Loads bob's group and uses it; gives whether every step succeeded.
bool use_bob(const World& w, const mls::Store& store) {
  auto loaded = mls::group::load_group(store, mls::to_bytes(w.fixture.group_id));
  if (!loaded.ok() || !loaded->has_value()) return false;
  auto& group = **loaded;
  (void)engine::roster(mls::group::list_member_views(group));
  mls::Store scratch = store.clone();
  bool ok = true;
  auto hello = mls::decode_mls_message(message(w, Sent::alice_hello));
  ok = mls::group::receive_message(group, scratch, *hello).ok() && ok;
  ok = mls::group::encrypt_application_message(group, scratch, engine::signer_of(w.bob), mls::to_bytes("x")).ok() && ok;
  auto commit = mls::decode_mls_message(message(w, Sent::alice_removes_carol));
  auto received = mls::group::receive_message(group, scratch, *commit);
  if (!received.ok()) return false;
  const auto* staged = std::get_if<mls::group::ValidatedCommit>(&received->content);
  if (staged == nullptr) return false;
  return mls::group::apply_received_commit(group, scratch, *staged).ok() && ok;
}

// Loads bob's group as the message operations do and uses it the same way.
bool use_bob_for_messages(const World& w, const mls::Store& store) {
  auto loaded = mls::group::load_group_for_messages(store, mls::to_bytes(w.fixture.group_id));
  if (!loaded.ok() || !loaded->has_value()) return false;
  auto& group = **loaded;
  const bool listed = engine::roster(mls::group::list_member_views(group)).ok();
  mls::Store scratch = store.clone();
  auto hello = mls::decode_mls_message(message(w, Sent::alice_hello));
  const bool received = mls::group::receive_message(group, scratch, *hello).ok();
  const bool sent =
      mls::group::encrypt_application_message(group, scratch, engine::signer_of(w.bob), mls::to_bytes("x")).ok();
  return listed && received && sent;
}

bool use_joiners(const World& w, mls::Store store) {
  bool ok = true;
  for (const auto& bytes : w.fixture.welcomes) {
    mls::Store scratch = store.clone();
    auto welcome = mls::decode_mls_message(bytes);
    const auto* body = std::get_if<mls::Welcome>(&welcome->content);
    auto joined = mls::group::join_from_welcome(scratch, engine::group_settings(), *body);
    if (joined.ok()) (void)engine::roster(mls::group::list_member_views(*joined));
    ok = joined.ok() && ok;
  }
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const World& w = world();
  const bool joiners = (data[0] & 1) != 0;
  const auto& keys = joiners ? w.joiner_keys : w.bob_keys;
  const mls::Bytes& key = keys[data[1] % keys.size()];
  const mls::BytesView value(data + 2, size - 2);
  mls::Store store = (joiners ? w.joiners : w.bob_store).clone();
  const bool untouched = mls::equal(store.get(key)->view(), value);
  store.put(key, value);
  bool ok = false;
  if (joiners) {
    ok = use_joiners(w, std::move(store));
  } else {
    const bool messages = use_bob_for_messages(w, store);  // both loads see every input
    ok = use_bob(w, store) && messages;
  }
  if (untouched) require(ok, "an untouched store works");
  return 0;
}
