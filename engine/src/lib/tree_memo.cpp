/*
 * Gives out the roster only while the group's tree is the remembered one and the roster's stamped
 * generation equals the tree's current generation. Before any roster is stored the generation is
 * empty, which never equals the tree's, so the answer is null.
 */
#include "src/lib/tree_memo.h"

namespace engine {

const std::string* TreeMemo::roster_of(const mls::group::MessageGroup& group) const {
  if (!mls::group::uses_known_tree(group, tree_) || roster_generation_ != tree_.generation()) return nullptr;
  return &roster_;
}

const std::string* TreeMemo::remember_roster(const mls::group::MessageGroup& group, std::string&& roster) {
  if (!mls::group::uses_known_tree(group, tree_)) return nullptr;
  roster_generation_ = tree_.generation();
  roster_ = std::move(roster);
  return &roster_;
}

}  // namespace engine
