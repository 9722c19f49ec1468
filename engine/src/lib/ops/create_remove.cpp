/*
 * Creates a group and removes a member from one, both working in the request's MLS store and
 * signing with the device's key from `state`. group_create refuses an id that already names a
 * stored group, creates the group under that id with the device's credential, and replies with its
 * epoch and roster. group_remove looks up the member by identity, commits the removal of its leaf,
 * applies that commit to the loaded group, and replies with the encoded commit, the new epoch and
 * the roster.
 */
#include "src/lib/device_credential.h"
#include "src/lib/device_signer.h"
#include "src/lib/errors.h"
#include "src/lib/group_loading.h"
#include "src/lib/group_settings.h"
#include "src/lib/ops/group_ops.h"
#include "src/lib/request.h"
#include "src/lib/roster.h"

namespace engine {

Outcome<json::ObjectText> group_create(const Request& request, MlsPlatform& platform, const PrivateState& state) {
  auto id = field(request, key::group);
  if (!id.ok()) return id.error();
  // A store failure is mapped to `rejected` by err(); a present value means the id is already
  // taken.
  auto existing = mls::group::load_group(platform.store, bytes_of(*id));
  if (!existing.ok()) return err(existing.error());
  if (existing->has_value()) return Failure::group_exists;

  auto credential = credential_of(state);
  if (!credential.ok()) return credential.error();
  ENGINE_MLS(created, mls::group::create_group_with_id(platform.store, signer_of(state), group_settings(),
                                                       bytes_of(*id), *credential));
  auto members = members_of(created);
  if (!members.ok()) return members.error();
  json::ObjectText result;
  // The epoch and roster are those of the group just created, with this device as its only member.
  result.unsigned_number("epoch", mls::group::current_epoch(created)).written("members", std::move(*members));
  return result;
}

Outcome<json::ObjectText> group_remove(const Request& request, MlsPlatform& platform, const PrivateState& state) {
  auto loaded = group(platform.store, request);
  if (!loaded.ok()) return loaded.error();
  auto identity = decode(request, key::identity);
  if (!identity.ok()) return identity.error();
  // Views into the loaded tree, which the commit leaves as it is; only the
  // leaf index is kept past it.
  const auto members = mls::group::list_member_views(*loaded);
  const mls::MemberView* target = member_by_identity(members, *identity);
  // An identity not in the roster fails here, before any commit is built.
  if (target == nullptr) return Failure::unknown_member;
  const mls::tree::LeafIndex removed = target->leaf_index;

  ENGINE_MLS(output, mls::group::commit_remove_members(*loaded, signer_of(state), {removed}));
  // Applying the commit moves the loaded group to the new epoch, so the epoch and roster read
  // below already leave out the removed member.
  auto applied = mls::group::apply_own_commit(*loaded, platform.store);
  if (!applied.ok()) return err(applied.error());
  auto roster_after = members_of(*loaded);
  if (!roster_after.ok()) return roster_after.error();
  json::ObjectText result;
  // The commit is returned encoded and in base64, since the other members must process it to reach
  // the same epoch.
  result.base64("commit", mls::encode(output.commit))
      .unsigned_number("epoch", mls::group::current_epoch(*loaded))
      .written("members", std::move(*roster_after));
  return result;
}

}  // namespace engine
