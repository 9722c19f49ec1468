#pragma once

// Loading the group a request names by its "group" field.

#include "mls/common/store.h"
#include "mls/group/group.h"
#include "src/lib/outcome.h"
#include "src/lib/request.h"
#include "src/lib/tree_memo.h"

namespace engine {

// "group" read, its group loaded: "Missing group", "MLS operation rejected"
// or "Group not available on this device".
Outcome<mls::group::Group> group(const mls::Store& store, const Request& request);
// The same, loaded only for application messages (it reads `store` in place,
// so the store must outlive it), with the request loop's memo of the last
// tree when there is one (which must outlive it too).
Outcome<mls::group::MessageGroup> message_group(const mls::Store& store, const Request& request,
                                                TreeMemo* memo = nullptr);

}  // namespace engine
