#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why the key schedule, the secret tree or a ratchet refused.
enum class ScheduleReason : std::uint16_t {
  ratchet_policy,
  wrong_secret_size,
  too_many_retained,
  retained_outside_window,
  ratchet_exhausted,
  generation_used,
  generation_too_far_ahead,
  leaf_count,
  node_out_of_range,
  node_below_another,
  leaf_out_of_range,
  leaf_held_twice,
  leaves_uncovered,
  sender_outside,
  sender_consumed,
  exporter_too_long,
  too_many_psks,
};
constexpr ErrorFamily family_of(ScheduleReason) { return ErrorFamily::schedule; }
const char* describe(ScheduleReason reason);

}  // namespace mls
