#pragma once

#include <memory>

#include "mls/common/result.h"
#include "group_data.h"

namespace mls::group {

// The group's next epoch as a received, already authenticated commit makes
// it: proposals validated and applied, the path processed, the key schedule
// advanced and the confirmation tag checked. `g` itself is not changed.
Result<std::unique_ptr<GroupData>> stage_commit(const GroupData& g, const AuthenticatedContent& authenticated,
                                                std::uint64_t now_seconds);

// ProposalRef of a proposal message (RFC 9420 section 5.2).
Bytes proposal_ref(const AuthenticatedContent& proposal);

}  // namespace mls::group
