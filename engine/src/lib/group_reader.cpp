/*
 * Gathers what operations need around a group: the group the request's "group" field names, loaded
 * in full or for messages, the clock and group settings, the device's signer and credential, and
 * the member roster. A load error becomes an MLS rejection, and a group the store lacks gives the
 * group-not-available text.
 */
#include "engine/src/lib/group_reader.h"

#include <chrono>

#include "engine/src/lib/errors.h"
#include "engine/src/lib/request.h"
#include "engine/src/lib/roster.h"

namespace engine {

Outcome<mls::group::Group> group(const mls::Store& store, const Json& request) {
  auto id = field(request, "group");
  if (!id.ok()) return id.failure();
  auto loaded = mls::group::load_group(store, bytes_of(*id));
  if (!loaded.ok()) return err(loaded.error());
  if (!loaded->has_value()) return Failure{text::kGroupNotAvailable};
  return std::move(**loaded);
}

Outcome<mls::group::MessageGroup> message_group(const mls::Store& store, const Json& request) {
  auto id = field(request, "group");
  if (!id.ok()) return id.failure();
  auto loaded = mls::group::load_group_for_messages(store, bytes_of(*id));
  if (!loaded.ok()) return err(loaded.error());
  if (!loaded->has_value()) return Failure{text::kGroupNotAvailable};
  return std::move(**loaded);
}

std::uint64_t now_seconds() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Truncates to whole seconds since the epoch; a negative count is possible only for a clock set
  // before 1970.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  // A clock before 1970 counts as 1970; lifetimes then simply start early.
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

// Settings are fixed at the time of the call, so two calls can differ.
mls::group::Settings group_settings() { return mls::group::default_settings(now_seconds()); }

mls::group::Signer signer_of(const PrivateState& state) {
  return mls::group::Signer{state.signer.private_key.view(), state.signer.public_key};
}

Outcome<mls::Credential> credential_of(const PrivateState& state) {
  // Any credential type other than basic becomes an MLS rejection.
  if (state.credential.credential_type.form != CredentialType::Form::basic) return rejected();
  return mls::Credential::basic(state.credential.content);
}

// Both kinds of group give the same roster shape; only the way the members are listed differs.
Outcome<Json> members_of(const mls::group::Group& group) { return roster(mls::group::list_members(group)); }
Outcome<Json> members_of(const mls::group::MessageGroup& group) {
  return roster(mls::group::list_member_views(group));
}

}  // namespace engine
