/*
 * Lets test helpers fail through the library's Error and Result types with reasons of their own.
 * family_of puts every FixtureReason in the testing family, and describe gives each one a message.
 */
#pragma once

// What test fixtures refuse, beside the library's own reasons; the texts are
// for the test output.

#include <cstdint>

#include "mls/common/error.h"

namespace mls::testing {

// Twelve reasons, so uint8_t is more than enough.
enum class FixtureReason : std::uint8_t {
  not_sent,
  not_a_commit,
  not_a_key_package,
  not_a_tree_proposal,
  no_welcome,
  blank_leaf,
  unknown_sender,
  unknown_content_type,
  unexpected_wire_format,
  other_cipher_suite,
  version_differs,
  epoch_authenticator_differs,
};

// Every value maps to the same family, so the parameter needs no name.
constexpr ErrorFamily family_of(FixtureReason) { return ErrorFamily::testing; }

inline const char* describe(FixtureReason reason) {
  switch (reason) {
    case FixtureReason::not_sent:
      return "not sent";
    case FixtureReason::not_a_commit:
      return "not a commit";
    case FixtureReason::not_a_key_package:
      return "not a KeyPackage";
    case FixtureReason::not_a_tree_proposal:
      return "not a tree proposal";
    case FixtureReason::no_welcome:
      return "no Welcome";
    case FixtureReason::blank_leaf:
      return "blank leaf";
    case FixtureReason::unknown_sender:
      return "unknown sender";
    case FixtureReason::unknown_content_type:
      return "unknown content type";
    case FixtureReason::unexpected_wire_format:
      return "unexpected wire format";
    case FixtureReason::other_cipher_suite:
      return "other cipher suite";
    case FixtureReason::version_differs:
      return "version differs from the MLSMessage's";
    case FixtureReason::epoch_authenticator_differs:
      return "initial epoch authenticator differs";
  }
  // Reached only for a value outside the enumerators, since every case returns.
  return "unknown fixture reason";
}

}  // namespace mls::testing
