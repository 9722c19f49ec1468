/*
 * Declares the 16-bit failure codes for framing, protecting and opening messages, places every one
 * in ErrorFamily::framing, and declares the function that describes them.
 */
#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why a message could not be framed, protected or opened.
enum class FramingReason : std::uint16_t {
  not_framed,
  public_application,
  external_not_proposal,
  new_member_not_add,
  new_member_not_commit,
  unknown_sender_type,
  private_from_non_member,
  missing_confirmation_tag,
  stray_confirmation_tag,
  wrong_wire_format,
  sender_data_secret_size,
  sender_data_undecryptable,
  membership_key_size,
  membership_tag,
  tag_from_non_member,
  no_key_lookup,
  signature,
  content_too_large,
  padding_too_large,
  sender_outside,
  content_undecryptable,
};
// Every reason belongs to the framing family, whatever its value.
constexpr ErrorFamily family_of(FramingReason) { return ErrorFamily::framing; }
const char* describe(FramingReason reason);

}  // namespace mls
