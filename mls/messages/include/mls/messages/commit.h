/*
 * Holds a Commit's body, with proposals given inline or by hash reference and an update path that
 * may be absent. It has stream read/write functions and whole-buffer encode/decode forms.
 */
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/messages/proposal.h"
#include "mls/messages/update_path.h"

namespace mls {

// Commit (RFC 9420 section 12.4).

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
