/*
 * Holds one tree text and its roster: find() answers only an exact byte match, and remember()
 * replaces both.
 */
#include "src/lib/known_roster.h"

namespace engine {

const std::string* KnownRoster::find(std::string_view tree_text) const {
  if (!tree_text_ || *tree_text_ != tree_text) return nullptr;
  return &roster_;
}

const std::string& KnownRoster::remember(std::string_view tree_text, std::string roster) {
  tree_text_.emplace(tree_text);
  roster_ = std::move(roster);
  return roster_;
}

}  // namespace engine
