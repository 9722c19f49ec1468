#include "src/lib/execute.h"

#include <array>
#include <cstring>
#include <string_view>

#include "src/lib/errors.h"
#include "src/lib/ops/device.h"
#include "src/lib/ops/group_ops.h"
#include "src/lib/request.h"

namespace engine {

namespace {

constexpr std::string_view kDeviceNew = "device.new";

struct Entry {
  std::string_view name;
  Operation run;
};

// Operations that read a state; "device.new" is handled before the restore.
constexpr std::array kOperations{
    Entry{"group.add", group_add},
    Entry{"group.join", group_join},
    Entry{"group.create", group_create},
    Entry{"group.remove", group_remove},
    Entry{"group.add_many", group_add_many},
    Entry{"commit.process", commit_process},
    Entry{"message.encrypt", message_encrypt},
    Entry{"message.process", message_process},
    Entry{"device.key_package", device_key_package},
};

// Length first, then bytes, so a name is compared only with names of its size.
Operation find_operation(std::string_view op) {
  for (const auto& entry : kOperations) {
    if (entry.name.size() == op.size() && std::memcmp(entry.name.data(), op.data(), op.size()) == 0) {
      return entry.run;
    }
  }
  return nullptr;
}

}  // namespace

Check execute(const Request& request, std::string& out, KnownSigner* known, TreeMemo* tree_memo) {
  auto op = field(request, key::op);
  if (!op.ok()) return Failure::missing_op;
  const bool is_new_device = op->view() == kDeviceNew;

  MlsPlatform platform;
  platform.known_signer = known;
  platform.tree_memo = tree_memo;
  std::optional<PrivateState> state;
  if (is_new_device) {
    auto identity = field(request, key::identity);
    if (!identity.ok()) return identity.error();
    auto fresh = new_device(identity->view());
    if (!fresh.ok()) return fresh.error();
    state = std::move(*fresh);
  } else {
    // The restore fills the store with the state's records; the operations
    // never read "state" themselves.
    const auto state_value = request.member("state");
    if (!state_value) return Failure::missing_private_state;
    auto restored = restore(*state_value, platform.store, request.prescanned_storage());
    if (!restored.ok()) return restored.error();
    state = std::move(*restored);
  }

  Outcome<json::ObjectText> result = Failure::unknown_operation;
  if (is_new_device) {
    result = device_new_result(*state);
  } else {
    Operation run = find_operation(op->view());
    if (run == nullptr) return Failure::unknown_operation;
    result = run(request, platform, *state);
  }
  if (!result.ok()) return result.error();

  // Room for the whole reply at once: it never moves while it holds
  // secrets, and a large state is not copied by regrowing.
  json::reserve_wiping(out, out.size() + 32 + result->size_bound() + state_size_bound(*state, platform.store));
  out += "{\"result\":";
  result->append_to(out);
  out += ",\"state\":";
  append_state(out, *state, platform.store);
  out.push_back('}');
  return {};
}

}  // namespace engine
