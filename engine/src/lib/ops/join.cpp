// "group.join": join first, then hold the joined group against the expected
// group id and the approved roster.

#include "src/lib/errors.h"
#include "src/lib/group_settings.h"
#include "src/lib/ops/group_ops.h"
#include "src/lib/request.h"
#include "src/lib/roster.h"
#include "src/lib/state_budget.h"

namespace engine {

// Joins from a welcome first, then checks the joined group's id and roster against the request.
Outcome<json::ObjectText> group_join(const Request& request, MlsPlatform& platform, const PrivateState& state) {
  auto encoded = decode(request, key::welcome);
  if (!encoded.ok()) return encoded.error();
  ENGINE_MLS(message, mls::decode_mls_message(*encoded));
  const auto* welcome = std::get_if<mls::Welcome>(&message.content);
  // A well-formed MLS message that is not a welcome is refused.
  if (welcome == nullptr) return Failure::expected_welcome;
  // The joined tree's size is capped by what the state's budget still allows in the store.
  ENGINE_MLS(joined, mls::group::join_from_welcome(platform.store, group_settings(), *welcome, {},
                                                   max_incoming_tree_size(state, platform.store)));
  // The store has grown by the join, so the budget is checked again afterwards.
  if (!fits_after_incoming(state, platform.store)) return rejected();

  auto expected = field(request, key::group);
  if (!expected.ok()) return expected.error();
  // The group id can only be read from the joined group, which is why this check comes after the
  // join.
  if (!mls::equal(mls::group::read_group_id(joined), bytes_of(*expected))) return Failure::unexpected_group;
  const auto members = mls::group::list_member_views(joined);
  // The roster must match what the request approves, or the join's reply is that failure.
  auto roster_now = approved_roster(members, request);
  if (!roster_now.ok()) return roster_now.error();
  json::ObjectText result;
  result.unsigned_number("epoch", mls::group::current_epoch(joined)).written("members", std::move(*roster_now));
  return result;
}

}  // namespace engine
