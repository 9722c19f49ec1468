#pragma once

// How a member's ratchet tree lies in its group's tree record, and how a
// message operation reads the leaves it needs without decoding the tree.
//
// Record, this form:
//   u8 kTreeRecordForm, the tree as RFC 9420 encodes the ratchet_tree
//   extension (trailing blank nodes left out), u8 lowest hashed level k,
//   opaque hashes<V>: the tree hash of every node at level k or above of
//   the padded tree, in node order, 32 bytes each.
// The first form was the encoded tree alone. Its vector header never has
// both top bits set and kTreeRecordForm does, so the first byte tells them
// apart; records of the first form still load, without cached hashes.
//
// The hashes spare a commit from rehashing the whole tree: only the paths it
// changes are hashed again, plus the subtrees below level k beside them,
// under 2^(k+1) nodes per changed path. They are taken as they are, not checked against the nodes,
// which would cost what they save. A wrong one cannot make this device accept
// anything: the tree hash only feeds this device's own GroupContext, so its
// key schedule, and parent hashes it compares, would differ from the group's.
// Its next commit then fails the others' confirmation check, and it refuses
// the next commit it receives; the group records refuse a root hash that
// differs from the saved GroupContext's outright.

#include <cstdint>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/messages/credential.h"
#include "mls/treekem/public_tree.h"

namespace mls::treekem {

inline constexpr std::uint8_t kTreeRecordForm = 0xC2;
// Nodes at this level or above keep their hash: 2^(1 - k) hashes per leaf of
// the padded tree, at k = 4 four bytes per leaf. Every request carries them
// in its state while only commits use them, so they are kept sparse: a
// commit rehashes under 32 extra nodes per changed path for it.
inline constexpr std::uint32_t kTreeHashCacheLevel = 4;

Bytes encode_tree_record(const PublicTree& tree, std::uint32_t lowest_hashed_level = kTreeHashCacheLevel);
Result<PublicTree> decode_tree_record(BytesView record);

// A non-blank leaf as views into the record it was read from.
struct RecordLeaf {
  LeafIndex index;
  BytesView signature_key;
  CredentialType credential_type = CredentialType::basic;
  BytesView identity;    // a basic credential's content; empty for others
  BytesView credential;  // the whole encoded Credential
};

struct RecordLeaves {
  std::uint32_t leaf_count = 0;
  std::vector<RecordLeaf> leaves;  // in leaf order
};

// Every non-blank leaf of a tree record, found by skipping over the nodes
// field by field: nothing is decoded or copied. Checks what the skipping
// meets (the framing of every node, node kinds at their positions, a
// non-blank last node, the hash list's size, no trailing bytes), not what
// the full decode checks inside fields nobody here reads.
Result<RecordLeaves> read_record_leaves(BytesView record);

// The Credential of such a leaf, decoded.
Result<Credential> decode_credential(const RecordLeaf& leaf);

}  // namespace mls::treekem
