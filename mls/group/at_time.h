#pragma once

// The operations that check KeyPackage lifetimes (of Add proposals), with
// the clock as a parameter. The public functions pass the wall clock; tests
// pass a time inside the lifetimes of their fixtures.

#include <cstdint>
#include <vector>

#include "mls/group/group.h"

namespace mls::group {

Result<ReceivedMessage> receive_message_at(Group& group, Store& store, const MLSMessage& message,
                                           std::uint64_t now_seconds);

// This device's commit of `proposals`, all by value.
Result<CommitOutput> commit_proposals_at(Group& group, const Signer& signer,
                                         std::vector<Proposal> proposals, std::uint64_t now_seconds);

}  // namespace mls::group
