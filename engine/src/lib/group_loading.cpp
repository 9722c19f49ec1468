/*
 * Reads the request's "group" field and loads that group, either in full or only for application
 * messages. A missing field keeps its own failure, a load error becomes an MLS rejection, and a
 * group the store lacks gives group_not_available.
 */
#include "src/lib/group_loading.h"

#include "src/lib/errors.h"

namespace engine {

Outcome<mls::group::Group> group(const mls::Store& store, const Request& request) {
  auto id = field(request, key::group);
  if (!id.ok()) return id.error();
  auto loaded = mls::group::load_group(store, bytes_of(*id));
  if (!loaded.ok()) return err(loaded.error());
  if (!loaded->has_value()) return Failure::group_not_available;
  return std::move(**loaded);
}

Outcome<mls::group::MessageGroup> message_group(const mls::Store& store, const Request& request, TreeMemo* memo) {
  auto id = field(request, key::group);
  if (!id.ok()) return id.error();
  auto loaded = memo != nullptr ? mls::group::load_group_for_messages(store, bytes_of(*id), memo->tree())
                                : mls::group::load_group_for_messages(store, bytes_of(*id));
  if (!loaded.ok()) return err(loaded.error());
  if (!loaded->has_value()) return Failure::group_not_available;
  return std::move(**loaded);
}

}  // namespace engine
