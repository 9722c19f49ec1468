#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/messages/proposal.h"
#include "mls/messages/update_path.h"

namespace mls {

// Commit (RFC 9420 section 12.4).
// Most proposals a decoded commit may list. A by-reference entry is a few
// bytes on the wire but hundreds in memory; 65,536 by-value Adds already
// exceed what a request line carries.
inline constexpr std::size_t kMaxCommitProposals = std::size_t{1} << 16;

struct Commit {
  std::vector<ProposalOrRef> proposals;
  std::optional<UpdatePath> path;
  bool operator==(const Commit&) const = default;
};

void write(codec::Writer& w, const Commit& commit);
bool read(codec::Reader& r, Commit& commit);
Bytes encode(const Commit& commit);
Result<Commit> decode_commit(BytesView data);

}  // namespace mls
