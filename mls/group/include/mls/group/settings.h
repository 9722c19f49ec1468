#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "mls/common/secret.h"

#include "mls/messages/leaf_node.h"

namespace mls::group {

// How a group behaves on this device. Saved with the group, so every later
// operation of the group follows the settings it was created or joined with.
struct Settings {
  // Handshake messages (proposals, commits) go out as PrivateMessage. Only the
  // library's own conformance tests turn the next two on; the engine never does.
  bool accept_public_handshake = false;
  // Proposals received by value may be kept for later commits by reference.
  bool keep_proposals = false;
  bool ratchet_tree_extension = true;  // in every Welcome's GroupInfo
  std::uint32_t padding = 0;           // PrivateMessage content padding
  std::uint32_t out_of_order_tolerance = 5;
  std::uint32_t maximum_forward_distance = 1000;
  // External PSKs by id; never saved, and empty for the engine, which holds
  // no PSKs, so a commit or Welcome that needs one is refused.
  std::function<std::optional<Secret>(BytesView psk_id)> external_psk;
  // The resumption PSKs of this many most recent epochs (the current one
  // included) are kept for commits that inject them. Each is a secret at
  // rest, so none are kept unless asked for.
  std::uint32_t resumption_psk_epochs = 0;
  // Used when this device creates the group.
  Capabilities leaf_capabilities;
  Lifetime leaf_lifetime;
};

// The settings of a group this device creates or joins, the creator's leaf
// with the capabilities and lifetime of this device's KeyPackages.
Settings default_settings(std::uint64_t now_seconds);

}  // namespace mls::group
