#pragma once

// Every failure the engine reports, each with one fixed reply text. Nothing
// else ever reaches a caller.

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

enum class Failure : std::uint8_t {
  invalid_request,
  missing_op,
  missing_identity,
  invalid_device_identity,
  missing_private_state,
  unsupported_private_state,
  unknown_operation,
  missing_group,
  group_not_available,
  group_exists,
  missing_key_package,
  missing_approved_identity,
  missing_approved_signature_key,
  missing_devices,
  invalid_device_count,
  missing_signature_key,
  unapproved_device,
  unknown_member,
  missing_welcome,
  expected_welcome,
  unexpected_group,
  approved_roster_required,
  membership_differs,
  missing_plaintext,
  message_too_large,
  missing_context,
  missing_ciphertext,
  context_mismatch,
  expected_commit,
  commit_needs_approval,
  unsupported_message,
  rejected,  // every MLS failure, and what cannot be read or written
};

// The reply text of a failure.
std::string_view text(Failure failure);

// Every failure with its text, in the enumeration's order.
struct FailureText {
  Failure failure;
  std::string_view text;
};
std::span<const FailureText> failure_texts();

}  // namespace engine
