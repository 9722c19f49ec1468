/*
 * Test helpers that build members with generated signature and HPKE key pairs, and a group whose
 * ratchet tree changes only through commits made here. Each change (add, update, remove) first
 * edits the tree through the proposal functions. It then has one member create an update path, and
 * every other current member processes it; their commit secrets and resulting trees must match the
 * creator's. After each step every member's private path keys are checked against the tree, and
 * the tree is validated as a joiner would.
 */
#pragma once

// Test support: members with real keys and a group whose tree evolves through
// our own commits, each one processed by every other member.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "mls/crypto/suite.h"
#include "mls/treekem/leaf_validation.h"
#include "mls/treekem/tree_proposals.h"
#include "mls/treekem/tree_validation.h"
#include "mls/treekem/treekem.h"

namespace mls::treekem::testing {

using namespace tree::literals;

// The key pairs hold the private halves; the leaf carries only the public keys.
struct Member {
  crypto::SignatureKeyPair signature;
  crypto::HpkeKeyPair encryption;
  LeafNode leaf;  // as published in a KeyPackage
};

inline Capabilities default_capabilities() {
  return Capabilities{{kProtocolVersionMls10}, {crypto::kCipherSuite}, {}, {}, {1}};
}

// Replaces the leaf's signature over its to-be-signed form for this group and leaf index, so every
// other leaf field must be set before this call.
inline void sign_leaf(LeafNode& leaf, const Secret& signature_key, BytesView group_id, LeafIndex index) {
  leaf.signature = *crypto::sign_with_label(signature_key.view(), "LeafNodeTBS", leaf_node_tbs(leaf, group_id, index));
}

// A fresh member whose leaf is signed as a KeyPackage leaf, with an empty group id and index 0,
// and whose lifetime spans every possible time.
inline Member make_member(const std::string& name) {
  Member m{*crypto::generate_signature_key_pair(), *crypto::generate_hpke_key_pair(), {}};
  m.leaf.encryption_key = m.encryption.public_key;
  m.leaf.signature_key = m.signature.public_key;
  m.leaf.credential = Credential::basic(to_bytes(name));
  m.leaf.capabilities = default_capabilities();
  m.leaf.leaf_node_source = LeafNodeSource::key_package;
  m.leaf.lifetime = {0, std::numeric_limits<std::uint64_t>::max()};
  sign_leaf(m.leaf, m.signature.private_key, {}, 0_leaf);
  return m;
}

// A group seen by all its members at once: every commit is created by one
// member and processed by all others, who must agree on the commit secret.
class TestGroup {
 public:
  explicit TestGroup(const std::string& creator = "member 0") {
    group_.group_id = to_bytes("treekem test group");
    Member m = make_member(creator);
    EXPECT_TRUE(tree_.add_leaf(m.leaf).ok());
    // No welcome secret is passed, so the creator starts with only its own leaf key.
    auto keys = join_path_keys(tree_, 0_leaf, m.encryption.private_key.clone(), std::nullopt);
    EXPECT_TRUE(keys.ok());
    members_.emplace(0_leaf, State{std::move(m), std::move(*keys)});
  }

  const PublicTree& tree() const { return tree_; }
  const GroupContext& context() const { return group_; }
  // at() throws for a leaf that was removed or never added.
  const Member& member(LeafIndex i) const { return members_.at(i).member; }
  const PathKeys& keys(LeafIndex i) const { return members_.at(i).keys; }
  // Ascending leaf order, because members_ is a std::map.
  std::vector<LeafIndex> members() const {
    std::vector<LeafIndex> out;
    for (const auto& [i, s] : members_) out.push_back(i);
    return out;
  }

  // The provisional context of the next epoch (tree hash filled in later).
  GroupContext next_context() const {
    GroupContext next = group_;
    next.epoch += 1;
    next.tree_hash.clear();
    return next;
  }

  CommitPathInput commit_input(LeafIndex committer, std::vector<LeafIndex> new_leaves = {}) const {
    const State& s = members_.at(committer);
    return CommitPathInput{committer, s.member.leaf, s.member.signature.private_key, next_context(),
                           std::move(new_leaves)};
  }

  // Adds new members, then commits with a path from `committer`.
  std::vector<LeafIndex> add(LeafIndex committer, const std::vector<std::string>& names) {
    // The tree is changed before the commit so the new leaves exist. They are passed as new
    // leaves, which keeps them out of the path encryption. Joiners enter members_ only after
    // commit returns, so commit never asks them to process the path that adds them. Each joiner
    // then derives its keys from the path secret the commit produced for it.
    auto joining = apply_adds(names);
    std::vector<LeafIndex> added;
    for (const auto& [i, m] : joining) added.push_back(i);
    auto created = commit(committer, added);
    for (auto& [i, m] : joining) {
      const Secret* path_secret = welcome_path_secret(created, i);
      EXPECT_NE(path_secret, nullptr);
      auto keys = join_path_keys(tree_, i, m.encryption.private_key.clone(),
                                 WelcomePathSecret{committer, path_secret->clone()});
      EXPECT_TRUE(keys.ok()) << keys.error();
      members_.emplace(i, State{std::move(m), std::move(*keys)});
    }
    check_all();
    return added;
  }

  // Adds new members in a commit without a path: they stay unmerged above.
  void add_without_path(const std::vector<std::string>& names) {
    // With no path, the epoch is advanced by hand and the tree hash is taken from the tree after
    // the adds. Joiners hold only their leaf keys, as they appear as unmerged leaves above.
    auto joining = apply_adds(names);
    group_ = next_context();
    group_.tree_hash = tree_.tree_hash();
    for (auto& [i, m] : joining) {
      auto keys = join_path_keys(tree_, i, m.encryption.private_key.clone(), std::nullopt);
      EXPECT_TRUE(keys.ok()) << keys.error();
      members_.emplace(i, State{std::move(m), std::move(*keys)});
    }
    check_all();
  }

  // The member at `i` proposes an update that `committer` commits.
  void update(LeafIndex i, LeafIndex committer) {
    State& s = members_.at(i);
    // The old path keys of this member are dropped and only the fresh leaf key is kept; every
    // member then prunes its keys against the changed tree before the commit.
    auto fresh = *crypto::generate_hpke_key_pair();
    LeafNode leaf = s.member.leaf;
    leaf.encryption_key = fresh.public_key;
    leaf.leaf_node_source = LeafNodeSource::update;
    sign_leaf(leaf, s.member.signature.private_key, group_.group_id, i);
    const GroupRequirements none;
    EXPECT_TRUE(validate_leaf_node(tree_, leaf, i, LeafNodeCheck{group_, none, LeafNodeSource::update, {}}).ok());
    EXPECT_TRUE(apply_update(tree_, i, UpdateProposal{leaf}).ok());
    s.keys = PathKeys{};
    s.keys.set(tree::to_node(i), std::move(fresh));
    for (auto& [j, other] : members_) other.keys.prune(tree_, j);
    commit(committer);
  }

  void remove(LeafIndex removed, LeafIndex committer) {
    EXPECT_TRUE(apply_remove(tree_, RemoveProposal{removed}).ok());
    // Erased before committing, so the removed member is not asked to process the path.
    members_.erase(removed);
    for (auto& [j, other] : members_) other.keys.prune(tree_, j);
    commit(committer);
  }

  // Creates a path from `committer` and has every other old member process it.
  CommitPath commit(LeafIndex committer, const std::vector<LeafIndex>& new_leaves = {}) {
    auto created = create_update_path(tree_, commit_input(committer, new_leaves));
    EXPECT_TRUE(created.ok()) << created.error();
    for (auto& [i, s] : members_) {
      if (i == committer) continue;
      // Each receiver uses its own current keys and the same provisional next context the creator
      // used.
      auto received =
          process_update_path(tree_, created->path, ReceivePathInput{committer, i, s.keys, next_context(), new_leaves});
      EXPECT_TRUE(received.ok()) << "member " << i << ": " << received.error();
      if (!received) continue;
      EXPECT_EQ(received->commit_secret, created->commit_secret);
      EXPECT_EQ(received->tree, created->tree);
      s.keys = std::move(received->keys);
    }
    State& c = members_.at(committer);
    // The committer's keys are cloned, not moved, because created is returned at the end.
    c.keys = created->keys.clone();
    c.member.leaf = created->path.leaf_node;
    tree_ = created->tree;
    group_ = created->group_context;
    check_all();
    return std::move(*created);
  }

  // Every member's keys match the tree and the tree passes a joiner's checks.
  void check_all() const {
    for (const auto& [i, s] : members_) {
      const Status ok = s.keys.check(tree_, i);
      EXPECT_TRUE(ok.ok()) << "member " << i << ": " << ok.error();
    }
    // Run as the final step of every public change, so any mismatch shows up at that step.
    const Status valid = validate_tree(tree_, group_, 1000);
    EXPECT_TRUE(valid.ok()) << valid.error();
  }

 private:
  std::map<LeafIndex, Member> apply_adds(const std::vector<std::string>& names) {
    std::map<LeafIndex, Member> joining;
    for (const auto& name : names) {
      Member m = make_member(name);
      const GroupRequirements none;
      const LeafNodeCheck check{group_, none, LeafNodeSource::key_package, 1000};
      // Checked at free_leaf() before apply_add, since that is the slot the add fills and it moves
      // once the add is done.
      EXPECT_TRUE(validate_leaf_node(tree_, m.leaf, tree_.free_leaf(), check).ok());
      auto at =
          apply_add(tree_, AddProposal{KeyPackage{kProtocolVersionMls10, crypto::kCipherSuite, {}, m.leaf, {}, {}}});
      EXPECT_TRUE(at.ok());
      joining.emplace(*at, std::move(m));
    }
    return joining;
  }

  struct State {
    Member member;
    PathKeys keys;
  };
  // State of the current epoch, replaced by each commit.
  GroupContext group_;
  PublicTree tree_;
  std::map<LeafIndex, State> members_;
};

}  // namespace mls::treekem::testing
