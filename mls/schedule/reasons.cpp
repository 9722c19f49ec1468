/*
 * Maps each ScheduleReason to a fixed human-readable text for error output; the secret tree and
 * its record codec report several of these reasons. The switch lists every enumerator and has no
 * default, so compiler switch warnings can flag an enumerator left out. The trailing return covers
 * values outside the enumeration.
 */
#include "mls/schedule/reasons.h"

namespace mls {

const char* describe(ScheduleReason reason) {
  switch (reason) {
    case ScheduleReason::ratchet_policy:
      return "ratchet policy out of bounds";
    // Returned, for instance, when a tree's encryption secret or a stored node secret is not
    // kHashSize bytes.
    case ScheduleReason::wrong_secret_size:
      return "secret of the wrong size";
    case ScheduleReason::too_many_retained:
      return "ratchet keeps too many keys";
    case ScheduleReason::retained_outside_window:
      return "ratchet keeps a key outside its window";
    case ScheduleReason::ratchet_exhausted:
      return "ratchet exhausted";
    case ScheduleReason::generation_used:
      return "generation already used or too old";
    case ScheduleReason::generation_too_far_ahead:
      return "generation too far ahead";
    case ScheduleReason::leaf_count:
      return "secret tree leaf count is not a power of two";
    case ScheduleReason::node_out_of_range:
      return "secret tree node out of range";
    case ScheduleReason::node_below_another:
      return "secret tree node stored below another";
    case ScheduleReason::leaf_out_of_range:
      return "secret tree leaf out of range";
    case ScheduleReason::leaf_held_twice:
      return "secret tree leaf has both ratchets and a node secret";
    case ScheduleReason::leaves_uncovered:
      return "secret tree does not cover every leaf";
    case ScheduleReason::sender_outside:
      return "sender outside the secret tree";
    case ScheduleReason::sender_consumed:
      return "sender secrets consumed";
    case ScheduleReason::exporter_too_long:
      return "exporter length too large";
    case ScheduleReason::too_many_psks:
      return "too many PSKs";
  }
  // Reached only by a value that matches no case, such as a ScheduleReason made by static_cast
  // from an unlisted number, since every case returns.
  return "unknown reason";
}

}  // namespace mls
