#include "engine/src/lib/group_reader.h"

#include "engine/src/lib/errors.h"
#include "engine/src/lib/request.h"
#include "engine/src/lib/roster.h"
#include "mls/group/clock.h"

namespace engine {

Outcome<mls::group::Group> group(const mls::Store& store, const Request& request) {
  auto id = field(request, key::group);
  if (!id.ok()) return id.error();
  auto loaded = mls::group::load_group(store, bytes_of(*id));
  if (!loaded.ok()) return err(loaded.error());
  if (!loaded->has_value()) return Failure::group_not_available;
  return std::move(**loaded);
}

Outcome<mls::group::MessageGroup> message_group(const mls::Store& store, const Request& request) {
  auto id = field(request, key::group);
  if (!id.ok()) return id.error();
  auto loaded = mls::group::load_group_for_messages(store, bytes_of(*id));
  if (!loaded.ok()) return err(loaded.error());
  if (!loaded->has_value()) return Failure::group_not_available;
  return std::move(**loaded);
}

std::uint64_t now_seconds() { return mls::group::wall_clock_seconds(); }

mls::group::Settings group_settings() { return mls::group::default_settings(now_seconds()); }

mls::group::Signer signer_of(const PrivateState& state) {
  return mls::group::Signer{state.signer.private_key.view(), state.signer.public_key};
}

Outcome<mls::Credential> credential_of(const PrivateState& state) {
  if (state.credential.credential_type.form != CredentialType::Form::basic) return rejected();
  return mls::Credential::basic(state.credential.content);
}

Outcome<std::string> members_of(const mls::group::Group& group) { return roster(mls::group::list_members(group)); }
Outcome<std::string> members_of(const mls::group::MessageGroup& group) {
  return roster(mls::group::list_member_views(group));
}

}  // namespace engine
