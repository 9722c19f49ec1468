#pragma once

// The roster of the last group tree a request sent a message in,
// remembered from one request to the next by the request loop: a sender's
// messages within one epoch all carry the same tree record, and building
// its roster walks, encodes and sorts every member again. The roster is
// kept against the exact text the tree record arrived in, compared byte by
// byte, so a tree that differs in any byte is never answered with another
// tree's roster. Both are public: members' identities and signature keys.
//
// Cost: the text and the roster stay in memory between requests, about
// 340 bytes per member, and a hit compares the text once (~240 bytes per
// member) in place of walking, encoding and sorting every member.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class KnownRoster {
 public:
  // The roster remembered for this tree record text, or null.
  const std::string* find(std::string_view tree_text) const;
  // Keeps `roster` for this text in place of the last one, and gives it.
  const std::string& remember(std::string_view tree_text, std::string roster);

 private:
  std::optional<std::string> tree_text_;
  std::string roster_;
};

}  // namespace engine
