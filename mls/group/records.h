#pragma once

// How a group lies in the store: six records under keys made of a fixed tag,
// the record's kind and the group id. A group is there only when all six are,
// or, for a group this device was removed from, when its meta record says so.

#include <optional>

#include "mls/common/result.h"
#include "mls/common/store.h"
#include "mls/group/group_data.h"

namespace mls::group {

// Absent when any record is missing; fails when one cannot be decoded. An
// inactive group comes back retired, whichever form it was saved in.
Result<std::optional<std::unique_ptr<GroupData>>> read_group(const Store& store, BytesView group_id);
void write_group(Store& store, const GroupData& group);
// Only the message keys changed (a message sent or received).
void write_secret_tree(Store& store, const GroupData& group);
bool group_exists(const Store& store, BytesView group_id);

}  // namespace mls::group
