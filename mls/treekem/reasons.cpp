/*
 * Turns each failure reason of leaf-node checks, ratchet-tree checks and update-path handling into
 * a fixed English message. There is one overload per reason enum, each a switch that returns a
 * string literal. The text lives for the whole program, so callers can keep the pointer and never
 * free it. Reasons are matched one for one, and any value outside the listed enumerators gets the
 * shared fallback text.
 */
#include "mls/treekem/reasons.h"

namespace mls {

// The switch has no default, so a compiler that warns on unhandled enumerators will flag a
// LeafReason added without a message here.
const char* describe(LeafReason reason) {
  switch (reason) {
    case LeafReason::version:
      return "leaf node does not support the group's version";
    case LeafReason::cipher_suite:
      return "leaf node does not support the group's cipher suite";
    case LeafReason::unlisted_credential:
      return "leaf node does not list its credential type";
    case LeafReason::unlisted_extension:
      return "leaf node carries an extension it does not list";
    case LeafReason::lacks_required_extension:
      return "leaf node lacks a required extension";
    case LeafReason::lacks_required_proposal:
      return "leaf node lacks a required proposal";
    case LeafReason::lacks_required_credential:
      return "leaf node lacks a required credential type";
    case LeafReason::credential_in_use_unsupported:
      return "leaf node does not support a credential type in use";
    // This case is the leaf's view, a credential type in use in the group that the new leaf lacks,
    // while the next case is the reverse: an existing member lacking the leaf's type.
    case LeafReason::credential_unsupported_by_member:
      return "a member does not support the leaf's credential type";
    case LeafReason::wrong_source:
      return "leaf node has the wrong source";
    case LeafReason::lifetime:
      return "leaf node lifetime does not cover the current time";
    case LeafReason::malformed_required_capabilities:
      return "malformed required_capabilities";
    case LeafReason::key_size:
      return "leaf node key of the wrong size";
    case LeafReason::signature:
      return "leaf node signature does not verify";
    // Two key cases follow: an encryption key clashes with any node in the tree, while a signature
    // key clashes only with another member.
    case LeafReason::encryption_key_in_tree:
      return "encryption key already in the tree";
    case LeafReason::signature_key_in_tree:
      return "signature key already used by another member";
  }
  // Reached only for a value that matches no enumerator, such as an integer cast into the enum,
  // since every listed case returns.
  return "unknown reason";
}

// Messages for checks on the shape and contents of a whole ratchet tree and on proposals applied
// to it; same fallback rule as above.
const char* describe(TreeReason reason) {
  switch (reason) {
    case TreeReason::empty_or_blank_end:
      return "ratchet tree is empty or ends in a blank node";
    case TreeReason::too_large:
      return "ratchet tree too large";
    case TreeReason::misplaced_node:
      return "ratchet tree node at the wrong kind of position";
    case TreeReason::leaf_outside:
      return "leaf index outside the tree";
    case TreeReason::not_parent:
      return "not a parent position in the tree";
    case TreeReason::node_outside:
      return "node index outside the tree";
    case TreeReason::full:
      return "tree is full";
    case TreeReason::unmerged_order:
      // The three unmerged cases cover separate rules: the list must be strictly increasing, each
      // leaf must be non-blank and under its node, and a leaf listed high must also be listed at
      // every parent between.
      return "unmerged leaves not in increasing order";
    case TreeReason::unmerged_misplaced:
      return "unmerged leaf is blank or not below its node";
    case TreeReason::unmerged_gap:
      return "unmerged leaf missing at a node in between";
    case TreeReason::no_members:
      return "tree has no members";
    case TreeReason::duplicate_key:
      return "duplicate key in the tree";
    case TreeReason::parent_hash:
      return "parent node is not parent-hash valid";
    case TreeReason::blank_path_node:
      return "path node is blank";
    case TreeReason::update_of_blank:
      return "update from a blank or unknown leaf";
    case TreeReason::remove_of_blank:
      return "remove of a blank or unknown leaf";
  }
  return "unknown reason";
}

// Messages for creating, receiving and loading keys along an update path; same fallback rule as
// above.
const char* describe(PathReason reason) {
  switch (reason) {
    case PathReason::committer_outside:
      return "committer outside the tree";
    case PathReason::signer_mismatch:
      return "signing key does not match the leaf";
    case PathReason::key_count:
      return "one key per path node expected";
    case PathReason::key_size:
      return "path key of the wrong size";
    case PathReason::key_in_tree:
      return "path key already in the tree";
    case PathReason::repeated_key:
      return "path repeats a key";
    case PathReason::sender_outside:
      return "sender outside the tree";
    case PathReason::length:
      return "path length does not match the filtered direct path";
    case PathReason::leaf_parent_hash:
      return "leaf parent hash does not match the path";
    case PathReason::receiver:
      return "receiver is the sender or not a member";
    // Kept apart from the general receiver case so a joiner added by this very commit gets its own
    // message.
    case PathReason::receiver_is_new:
      return "a new member cannot process the path that adds it";
    case PathReason::ciphertext_count:
      return "ciphertext count does not match the resolution";
    case PathReason::ancestor_off_path:
      return "common ancestor not on the sender's filtered direct path";
    case PathReason::no_private_key:
      return "no private key for the path's resolution";
    case PathReason::undecryptable:
      return "cannot decrypt the path secret";
    case PathReason::derived_key_mismatch:
      return "derived public key does not match the path";
    case PathReason::own_leaf_blank:
      return "our leaf is blank";
    case PathReason::leaf_key_mismatch:
      return "leaf private key does not match the tree";
    case PathReason::bad_committer:
      return "bad committer index";
    case PathReason::path_secret_mismatch:
      return "path secret does not match the tree";
    case PathReason::no_own_key:
      return "no key for our own leaf";
    case PathReason::key_off_path:
      return "private key for a node off our path";
    case PathReason::private_key_mismatch:
      return "private key does not match the tree";
  }
  return "unknown reason";
}

}  // namespace mls
