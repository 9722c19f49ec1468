#pragma once

// Validating a commit's proposal list and applying it to the next epoch's
// tree and context (RFC 9420 sections 12.2 and 12.3), the same way for our
// own commits and for received ones.

#include <cstdint>
#include <optional>
#include <vector>

#include "mls/common/result.h"
#include "group_data.h"
#include "mls/messages/proposal.h"

namespace mls::group {

struct CommittedProposal {
  Proposal proposal;
  tree::LeafIndex sender_leaf;  // proposals of this library come from members only
  // Set for an Add whose KeyPackage has passed verify_key_packages in this
  // request: its signatures are not checked again.
  bool key_package_verified = false;
};

struct AppliedProposals {
  std::vector<tree::LeafIndex> added;  // leaves of the new members, in list order
  std::vector<KeyPackage> added_key_packages;
  std::vector<tree::LeafIndex> removed;
  std::vector<PreSharedKeyID> psks;
  bool path_required = false;
};

// Checks the KeyPackage of every Add not marked verified (validate_key_package
// at `now_seconds`), all of them at once on the worker pool, and marks them.
// Fails when one does not pass.
Status verify_added_key_packages(std::vector<CommittedProposal>& proposals, std::uint64_t now_seconds);

// `next` holds a copy of the current epoch's tree and context; the proposals
// are applied to it in the order the RFC prescribes. Fails on any invalid
// list, leaving `next` unusable.
Result<AppliedProposals> apply_proposals(GroupData& next, tree::LeafIndex committer,
                                         const std::vector<CommittedProposal>& proposals, std::uint64_t now_seconds);

// The PSK secret of a commit's PreSharedKey proposals or a Welcome's PSKs:
// external ones from the settings, resumption ones of `group` (none for a
// joiner). Fails when one is not held.
Result<Secret> psk_secret_for(const Settings& settings, const GroupData* group,
                              const std::vector<PreSharedKeyID>& psks);

}  // namespace mls::group
