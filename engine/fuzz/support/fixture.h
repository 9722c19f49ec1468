#pragma once

// A small group built by driving the engine as its caller does, for the
// targets that need a fixed group state and the seed generator that needs
// real requests. Every run makes fresh keys, so nothing here is stable
// across processes; inputs that refer to it name messages by index.

#include <string>
#include <vector>

#include "src/lib/private_state.h"
#include "tests/reference_json.h"
#include "mls/common/bytes.h"
#include "mls/common/store.h"
#include "mls/group/group.h"

namespace engine::fuzz {

using Json = reference::Json;

struct Device {
  std::string identity;
  std::string signature_key;  // base64, as "device.new" gave it
  Json state;

  Json roster_entry() const;
};

// Sends requests through the engine's request loop and keeps every line.
class Driver {
 public:
  Json send(const Json& request);
  // Sends with the device's state; on success the device keeps the new one.
  Json send_as(Device& device, Json request);
  // As send_as, but the request must succeed; gives its result.
  Json call(Device& device, Json request);

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

Device new_device(Driver& driver, const std::string& identity);

// Messages that bob can receive in the fixture's group, at its epoch.
enum class Sent : std::size_t {
  alice_hello,            // application, alice's first
  alice_second,           // application, alice's second
  alice_empty,            // application, empty plaintext and context
  carol_hello,            // application from carol
  alice_removes_carol,    // commit with a path
  alice_adds_dave,        // commit adding one device
  alice_adds_dave_erin,   // commit adding two devices
  carol_removes_alice,    // commit by another member
  carol_removes_bob,      // commit that removes the receiver
  count
};

struct GroupFixture {
  Driver driver;
  std::string group_id = "fuzz-group";
  std::string context = "room-1";
  // alice, bob and carol are members at epoch 1; dave and erin (last resort)
  // each hold one key package.
  Device alice, bob, carol, dave, erin;
  std::vector<mls::Bytes> messages;  // indexed by Sent
  // Welcomes for dave, then for dave and erin.
  std::vector<mls::Bytes> welcomes;
  // dave's and erin's key packages (encoded), which the welcomes use.
  std::vector<mls::Bytes> key_packages;
  // The approved rosters that go with the commits above, by Sent index
  // (null for application messages).
  std::vector<Json> rosters_after;
};

GroupFixture make_group_fixture();

// The fixture's group as `store` holds it; the store must hold it.
mls::group::Group fixture_group(const GroupFixture& fixture, const mls::Store& store);
// A group's epoch authenticator, copied: two sides of one epoch agree on it.
mls::Bytes authenticator_of(const mls::group::Group& group);

// The private state behind a device's JSON state; the state must be valid.
PrivateState private_state_of(const Json& state);
// The store a request with this state works on.
mls::Store store_of(const Json& state);
// dave's and erin's key package records together.
mls::Store join_store(const GroupFixture& fixture);

mls::Bytes bytes_of_base64(const std::string& text);

}  // namespace engine::fuzz
