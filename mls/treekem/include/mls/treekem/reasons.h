#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why a LeafNode was refused in a tree.
enum class LeafReason : std::uint16_t {
  version,
  cipher_suite,
  unlisted_credential,
  unlisted_extension,
  lacks_required_extension,
  lacks_required_proposal,
  lacks_required_credential,
  credential_in_use_unsupported,
  credential_unsupported_by_member,
  wrong_source,
  lifetime,
  malformed_required_capabilities,
  key_size,
  signature,
  encryption_key_in_tree,
  signature_key_in_tree,
};
constexpr ErrorFamily family_of(LeafReason) { return ErrorFamily::leaf_node; }
const char* describe(LeafReason reason);

// Why a ratchet tree, or a change to one, was refused.
enum class TreeReason : std::uint16_t {
  empty_or_blank_end,
  too_large,
  misplaced_node,
  leaf_outside,
  not_parent,
  node_outside,
  full,
  unmerged_order,
  unmerged_misplaced,
  unmerged_gap,
  no_members,
  duplicate_key,
  parent_hash,
  blank_path_node,
  update_of_blank,
  remove_of_blank,
};
constexpr ErrorFamily family_of(TreeReason) { return ErrorFamily::tree; }
const char* describe(TreeReason reason);

// Why an UpdatePath could not be made or processed, or the private keys of
// a path do not fit the tree.
enum class PathReason : std::uint16_t {
  committer_outside,
  signer_mismatch,
  key_count,
  key_size,
  key_in_tree,
  repeated_key,
  sender_outside,
  length,
  leaf_parent_hash,
  receiver,
  receiver_is_new,
  ciphertext_count,
  ancestor_off_path,
  no_private_key,
  undecryptable,
  derived_key_mismatch,
  own_leaf_blank,
  leaf_key_mismatch,
  bad_committer,
  path_secret_mismatch,
  no_own_key,
  key_off_path,
  private_key_mismatch,
};
constexpr ErrorFamily family_of(PathReason) { return ErrorFamily::path; }
const char* describe(PathReason reason);

}  // namespace mls
