#pragma once

// What the request loop remembers, from one request to the next, of the last
// group tree a message was sent or read in: a sender's messages within one
// epoch all carry the same tree record, and finding its leaves walks every
// node, building its roster encodes and sorts every member. Both are kept
// against the exact text the tree record arrived in, which the group's load
// compares byte by byte once per request, so a tree that differs in any byte
// is never answered with another tree's leaves or roster. All of it is
// public: members' identities and signature keys.
//
// Cost: between requests the text (~250 bytes per member), the leaves'
// places (32 bytes per member) and the roster (~95 bytes per member) stay
// in memory; a request with the same tree compares the text once in place
// of walking the tree, decoding it (a read decodes its sender's leaf alone)
// and building the roster.

#include <cstdint>
#include <optional>
#include <string>

#include "mls/group/group.h"
#include "mls/group/known_tree.h"

namespace engine {

class TreeMemo {
 public:
  // For loading the group: load_group_for_messages.
  mls::group::KnownTree& tree() { return tree_; }
  // The roster remembered for `group`'s tree, or null.
  const std::string* roster_of(const mls::group::MessageGroup& group) const;
  // Keeps `roster` for `group`'s tree when the tree is the one remembered,
  // and gives it; null otherwise, with `roster` left as it was.
  const std::string* remember_roster(const mls::group::MessageGroup& group, std::string&& roster);

 private:
  mls::group::KnownTree tree_;
  std::optional<std::uint64_t> roster_generation_;  // of tree_, when the roster was built
  std::string roster_;
};

}  // namespace engine
