#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why a wire encoding did not decode.
enum class DecodeReason : std::uint16_t {
  truncated,
  bad_length_header,
  unknown_value,
  too_many_elements,
  budget_spent,
  too_large,
  misplaced_node,
  bad_tree_shape,
  out_of_order,
  nonzero_padding,
  trailing_bytes,
};
constexpr ErrorFamily family_of(DecodeReason) { return ErrorFamily::decode; }
const char* describe(DecodeReason reason);

}  // namespace mls
