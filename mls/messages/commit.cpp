/*
 * Encodes a Commit as its proposal list followed by an optional update path, and decodes it in the
 * same order. At most kMaxCommitProposals proposals are read.
 */
#include "mls/messages/commit.h"

#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const Commit& commit) {
  detail::write_list(w, commit.proposals);
  w.optional(commit.path, [](codec::Writer& out, const UpdatePath& path) { write(out, path); });
}

bool read(codec::Reader& r, Commit& commit) {
  // Cleared first so that a reused Commit read without a path keeps no path from before.
  commit.path.reset();
  bool has_path = false;
  if (!detail::read_list(r, commit.proposals, kMaxCommitProposals) || !r.presence(has_path)) return false;
  if (!has_path) return true;
  UpdatePath path;
  if (!read(r, path)) return false;
  commit.path = std::move(path);
  return true;
}

Bytes encode(const Commit& commit) { return detail::encode_with(commit); }

Result<Commit> decode_commit(BytesView data) { return detail::decode_with<Commit>(data); }

}  // namespace mls
