#pragma once

// Leaf node validation (RFC 9420 sections 7.2 and 7.3) against a group's
// tree. Credential validation proper (does this credential vouch for this
// signature key?) is the application's and not done here.

#include <cstdint>
#include <optional>

#include "mls/common/result.h"
#include "mls/messages/code_set.h"
#include "mls/messages/group_context.h"
#include "mls/messages/leaf_node.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

// What a group context asks of every member's leaf: the types named by its
// required_capabilities extension (default types left out, as every client
// supports them). Decoded once per context, not once per leaf.
struct GroupRequirements {
  CodeSet extensions;
  CodeSet proposals;
  CodeSet credentials;

  // Fails when the context's required_capabilities cannot be decoded.
  static Result<GroupRequirements> of(const GroupContext& group);
};

// Extension and proposal types every client supports and must not list
// (RFC 9420 section 7.2).
inline bool is_default_extension(std::uint16_t type) { return type >= 1 && type <= 5; }
inline bool is_default_proposal(std::uint16_t type) { return type >= 1 && type <= 7; }

struct LeafNodeCheck {
  // The group's id, version and cipher suite.
  const GroupContext& group;
  // GroupRequirements::of(group).
  const GroupRequirements& requirements;
  // The source the context demands; nullopt accepts any (a joiner checking
  // leaves already in the tree).
  std::optional<LeafNodeSource> source;
  // When set, a key_package leaf's lifetime must cover this time (seconds
  // since the Unix epoch).
  std::optional<std::uint64_t> now;
  // Set when the caller has already checked the signature with
  // leaf_signature_valid(), as validate_tree does on several threads.
  bool signature_verified = false;
};

// The LeafNodeTBS signature of `leaf` at `leaf_index`; reads nothing shared.
bool leaf_signature_valid(const LeafNode& leaf, LeafIndex leaf_index, const GroupContext& group);

// Checks `leaf` as a new node for leaf `leaf_index` (an Add, an Update or a
// commit's path). Whoever occupies that leaf now is the one being replaced:
// it is left out of the signature-key and credential checks, while the new
// encryption key must differ from every node's, the replaced one's too.
Status validate_leaf_node(const PublicTree& tree, const LeafNode& leaf, LeafIndex leaf_index,
                          const LeafNodeCheck& check);

// Everything validate_leaf_node checks except key uniqueness, for a leaf
// already at `leaf_index` (validate_tree checks uniqueness for the whole
// tree at once).
Status validate_leaf_in_place(const PublicTree& tree, const LeafNode& leaf, LeafIndex leaf_index,
                              const LeafNodeCheck& check);

}  // namespace mls::treekem
