#pragma once

// How a group lies in the store: six records under keys made of a fixed tag,
// the record's kind and the group id. A group is there only when all six are,
// or, for a group this device was removed from, when its meta record says so.

#include <optional>

#include "mls/common/result.h"
#include "mls/common/store.h"
#include "group_data.h"

namespace mls::group {

// Absent when any record is missing; fails when one cannot be decoded. An
// inactive group comes back retired, whichever form it was saved in.
Result<std::optional<std::unique_ptr<GroupData>>> read_group(const Store& store, BytesView group_id);
// Everything but the tree and this device's path keys, which are only checked
// for being there; the tree record is walked for its leaves, not decoded. A
// removed device's group comes back with the members kept at its removal.
// With `known`, a tree record whose text it holds is not walked (nor decoded
// until a leaf's bytes are read), and one it does not hold is remembered in
// it once walked.
Result<std::optional<std::unique_ptr<MessageGroupData>>> read_group_for_messages(const Store& store, BytesView group_id,
                                                                                 KnownTree* known = nullptr);
void write_group(Store& store, const GroupData& group);
// Only the message keys changed (a message sent or received).
void write_secret_tree(Store& store, const GroupCore& group);
bool group_exists(const Store& store, BytesView group_id);

}  // namespace mls::group
