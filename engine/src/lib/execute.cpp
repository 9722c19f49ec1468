#include "engine/src/lib/execute.h"

#include <array>
#include <cstring>
#include <string_view>

#include "engine/src/lib/errors.h"
#include "engine/src/lib/ops/device.h"
#include "engine/src/lib/ops/group_ops.h"
#include "engine/src/lib/request.h"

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

Outcome<PrivateState> restore(Json& request) {
  if (!request.is_object()) return Failure{text::kMissingPrivateState};
  auto& object = request.get_ref<Json::object_t&>();
  auto it = object.find("state");
  if (it == object.end()) return Failure{text::kMissingPrivateState};
  // The operations never read "state", so it is taken rather than copied.
  auto state = deserialize(std::move(it->second));
  if (!state) return rejected();
  if (state->version != kStateVersion) return Failure{text::kUnsupportedPrivateState};
  return std::move(*state);
}

}  // namespace

Outcome<Json> execute(Json request) {
  auto op = field(request, "op");
  if (!op.ok()) return Failure{text::kMissingOp};
  const bool is_new_device = *op == kDeviceNew;

  std::optional<PrivateState> state;
  if (is_new_device) {
    auto identity = field(request, "identity");
    if (!identity.ok()) return identity.failure();
    auto fresh = new_device(*identity);
    if (!fresh.ok()) return fresh.failure();
    state = std::move(*fresh);
  } else {
    auto restored = restore(request);
    if (!restored.ok()) return restored.failure();
    state = std::move(*restored);
  }

  MlsPlatform platform;
  ENGINE_TRY(refill_store(*state, platform.store));

  Outcome<Json> result = Failure{text::kUnknownOperation};
  if (is_new_device) {
    result = device_new_result(*state);
  } else {
    Operation run = find_operation(*op);
    if (run == nullptr) return Failure{text::kUnknownOperation};
    result = run(request, platform, *state);
  }
  if (!result.ok()) return result.failure();

  persist(*state, platform.store);
  Json envelope = Json::object();
  envelope["result"] = std::move(*result);
  envelope["state"] = serialize(std::move(*state));
  return envelope;
}

}  // namespace engine
