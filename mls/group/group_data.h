#pragma once

// Everything this device holds of one group in one epoch. Loaded from the
// store's records, changed in memory, written back whole.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "mls/common/secret.h"
#include "mls/group/group.h"
#include "mls/group/known_tree.h"
#include "mls/messages/group_context.h"
#include "mls/schedule/secret_tree.h"
#include "mls/treekem/path_keys.h"
#include "mls/treekem/public_tree.h"
#include "mls/treekem/tree_index.h"
#include "mls/treekem/tree_record.h"

namespace mls::group {

enum class GroupStatus : std::uint8_t { operational = 1, inactive = 2 };

// The secrets of the current epoch that later operations need.
struct EpochKeys {
  Secret init_secret;  // feeds the next epoch
  Secret sender_data_secret;
  Secret membership_key;
  Secret exporter_secret;
  Secret epoch_authenticator;

  EpochKeys clone() const {
    return {init_secret.clone(), sender_data_secret.clone(), membership_key.clone(), exporter_secret.clone(),
            epoch_authenticator.clone()};
  }
};

// A proposal received by value and kept for a commit by reference; only the
// library's conformance setting keeps any. Members are the only proposers
// accepted, so the sender is a leaf.
struct KeptProposal {
  Proposal proposal;
  tree::LeafIndex sender_leaf;
};

struct RefLess {
  bool operator()(const Bytes& a, const Bytes& b) const { return treekem::bytes_less(a, b); }
};
// Kept proposals by ProposalRef.
using KeptProposals = std::map<Bytes, KeptProposal, RefLess>;

// An epoch's resumption PSK (RFC 9420 section 8.6).
struct ResumptionPsk {
  std::uint64_t epoch = 0;
  Secret secret;

  ResumptionPsk clone() const { return {epoch, secret.clone()}; }
};

// What every load of a group reads: all but the ratchet tree and this
// device's private keys in it, which only commits need.
class GroupCore {
 public:
  Settings settings;
  GroupStatus status = GroupStatus::operational;
  GroupContext context;
  tree::LeafIndex own_leaf;
  EpochKeys keys;
  // Oldest first, at most settings.resumption_psk_epochs of them.
  std::vector<ResumptionPsk> resumption_psks;
  Bytes interim_transcript_hash;
  schedule::SecretTree secret_tree;
  // Inactive groups only, which keep nothing else but the group id and epoch:
  // the members when this device was removed. Saved without their keys.
  std::vector<LeafMember> members_at_removal;

  // Never saved.
  Bytes authenticated_data;
  // Received in this epoch; a new epoch starts without any.
  KeptProposals proposals;

  explicit GroupCore(schedule::SecretTree tree_secrets) : secret_tree(std::move(tree_secrets)) {}
};

class GroupData : public GroupCore {
 public:
  treekem::PublicTree tree;
  // HPKE private keys this device holds: its leaf and nodes on its path.
  treekem::PathKeys path_keys;

  // Never saved.
  std::unique_ptr<GroupData> pending_commit;  // this device's commit, merged by apply_own_commit

  explicit GroupData(schedule::SecretTree tree_secrets) : GroupCore(std::move(tree_secrets)) {}
  // A copy of the saved parts, for staging the next epoch.
  std::unique_ptr<GroupData> clone_saved() const;
};

// A group loaded for sending and reading application messages: the tree
// record is not decoded, only walked for its leaves, which are views into
// the Store's record (so the Store must outlive it and keep that record).
// When the caller's KnownTree held the record, it is not walked either: the
// KnownTree's places stand for the leaves, and the record is decoded only
// when a leaf's bytes are read (so the KnownTree must outlive the group too).
class MessageGroupData : public GroupCore {
 public:
  std::uint32_t leaf_count = 0;
  std::vector<treekem::RecordLeaf> leaves;  // non-blank ones, in leaf order; walked loads only
  const KnownTree* known = nullptr;
  const Store::Value* record = nullptr;  // the tree record, with `known`
  // With `known`, the bytes of the leaves leaf() read, by leaf index.
  mutable std::map<std::uint32_t, Bytes> read_leaves;

  explicit MessageGroupData(schedule::SecretTree tree_secrets) : GroupCore(std::move(tree_secrets)) {}
  explicit MessageGroupData(GroupCore core) : GroupCore(std::move(core)) {}
  // Whether the leaf at `index` is a member's, without reading its bytes.
  bool has_leaf(tree::LeafIndex index) const;
  // The leaf at `index`, nothing when it is blank or outside the tree.
  std::optional<treekem::RecordLeaf> leaf(tree::LeafIndex index) const;
};

inline GroupData& data_of(Group& group) { return *group.data_; }
inline const GroupData& data_of(const Group& group) { return *group.data_; }
inline MessageGroupData& data_of(MessageGroup& group) { return *group.data_; }
inline const MessageGroupData& data_of(const MessageGroup& group) { return *group.data_; }

// Turns `g` into a group this device was removed from: the tree, the epoch's
// secrets, the message keys and this device's private keys go, as nothing
// can be sent, read or committed any more.
Status retire(GroupData& g);

// The group's state after a received commit, ready to replace the current one.
class StagedCommit {
 public:
  explicit StagedCommit(std::unique_ptr<GroupData> next) : next_(std::move(next)) {}
  std::unique_ptr<GroupData> take() { return std::move(next_); }

 private:
  std::unique_ptr<GroupData> next_;
};

}  // namespace mls::group
