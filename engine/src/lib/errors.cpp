/*
 * Maps each Failure to its fixed reply text through a table indexed directly by the enumeration's
 * value. A compile-time check proves that the entry at index i carries failure i and that the
 * table ends at rejected. That lets text() index without searching, and lets failure_texts() list
 * every failure in order. A new failure needs an enumerator before rejected and a table entry at
 * the matching position, or the build stops.
 */
#include "src/lib/errors.h"

#include <array>
#include <cstddef>

namespace engine {

namespace {

// One entry per failure, in the enumeration's order; an entry's position is the index text()
// reads.
constexpr std::array kTexts{
    FailureText{Failure::invalid_request, "Invalid request"},
    FailureText{Failure::missing_op, "Missing op"},
    FailureText{Failure::missing_identity, "Missing identity"},
    FailureText{Failure::invalid_device_identity, "Invalid device identity"},
    FailureText{Failure::missing_private_state, "Missing private state"},
    FailureText{Failure::unsupported_private_state, "Unsupported private state"},
    FailureText{Failure::unknown_operation, "Unknown crypto operation"},
    FailureText{Failure::missing_group, "Missing group"},
    FailureText{Failure::group_not_available, "Group not available on this device"},
    FailureText{Failure::group_exists, "Group already exists"},
    FailureText{Failure::missing_key_package, "Missing key_package"},
    FailureText{Failure::missing_approved_identity, "Missing approved_identity"},
    FailureText{Failure::missing_approved_signature_key, "Missing approved_signature_key"},
    FailureText{Failure::missing_devices, "Missing devices"},
    FailureText{Failure::invalid_device_count, "Invalid device count"},
    FailureText{Failure::missing_signature_key, "Missing signature_key"},
    FailureText{Failure::unapproved_device, "Unapproved device"},
    FailureText{Failure::unknown_member, "Unknown member"},
    FailureText{Failure::missing_welcome, "Missing welcome"},
    FailureText{Failure::expected_welcome, "Expected MLS Welcome"},
    FailureText{Failure::unexpected_group, "Unexpected group"},
    FailureText{Failure::approved_roster_required, "Approved roster required"},
    FailureText{Failure::membership_differs, "Membership differs from locally approved devices"},
    FailureText{Failure::missing_plaintext, "Missing plaintext"},
    FailureText{Failure::message_too_large, "Message too large"},
    FailureText{Failure::missing_context, "Missing context"},
    FailureText{Failure::missing_ciphertext, "Missing ciphertext"},
    FailureText{Failure::context_mismatch, "Message routing context mismatch"},
    FailureText{Failure::expected_commit, "Expected group commit"},
    FailureText{Failure::commit_needs_approval, "Membership changes require explicit approval"},
    FailureText{Failure::unsupported_message, "Unsupported MLS message"},
    FailureText{Failure::rejected, "MLS operation rejected"},
};

// The table is indexed by the enumeration: every failure, in order.
constexpr bool in_order() {
  // Each entry must sit at the index its failure converts to, e.g. missing_op at 1; a swapped pair
  // stops the build here.
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    if (static_cast<std::size_t>(kTexts[i].failure) != i) return false;
  }
  // A matching prefix is not enough: the count must reach rejected, the last enumerator, so no
  // failure is left without a text.
  return kTexts.size() == static_cast<std::size_t>(Failure::rejected) + 1;
}
static_assert(in_order());

}  // namespace

// Indexes with no bounds test; the assertion above makes every named Failure a valid index.
std::string_view text(Failure failure) { return kTexts[static_cast<std::size_t>(failure)].text; }

// The whole table as a read-only view, already in enumeration order.
std::span<const FailureText> failure_texts() { return kTexts; }

}  // namespace engine
