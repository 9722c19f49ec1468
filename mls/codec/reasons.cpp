/*
 * Maps each decode reason to a fixed string literal, which Error keeps as a pointer. The text
 * lives for the whole program, so building or copying an Error allocates nothing.
 */
#include "mls/codec/reasons.h"

namespace mls {

const char* describe(DecodeReason reason) {
  switch (reason) {
    case DecodeReason::truncated:
      return "input ends inside a value";
    case DecodeReason::bad_length_header:
      return "vector length header invalid or not minimal";
    case DecodeReason::unknown_value:
      return "value outside the known range";
    case DecodeReason::too_many_elements:
      return "list longer than its structure can hold";
    case DecodeReason::budget_spent:
      return "decoding would allocate more than the input allows";
    case DecodeReason::too_large:
      return "value larger than its bound";
    case DecodeReason::misplaced_node:
      return "tree node at the wrong kind of position";
    case DecodeReason::bad_tree_shape:
      return "ratchet tree empty or ending in a blank node";
    case DecodeReason::out_of_order:
      return "entries out of order";
    case DecodeReason::nonzero_padding:
      return "non-zero padding";
    case DecodeReason::trailing_bytes:
      return "bytes left after the value";
  }
  // Reached only by a value outside the named reasons, such as a code cast from a wider integer.
  // Every enumerator returns inside the switch.
  return "unknown reason";
}

}  // namespace mls
