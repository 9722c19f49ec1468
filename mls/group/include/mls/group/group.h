#pragma once

// A member's view of one MLS group and the operations on it. A group lives in
// the Store as several records; loading reads them, every change writes them
// back. Nothing here keeps state between calls besides the Store.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/common/store.h"
#include "mls/group/known_tree.h"
#include "mls/group/leaf_member.h"
#include "mls/group/settings.h"
#include "mls/keypackage/validate.h"
#include "mls/messages/key_package.h"
#include "mls/messages/mls_message.h"
#include "mls/messages/proposal.h"
#include "mls/messages/tree_nodes.h"

namespace mls::group {

// The device's signature key pair. It owns its private key, in a Secret,
// so the key is wiped with it whoever made it.
struct Signer {
  Secret private_key;
  Bytes public_key;
  // Set only when public_key is known to be the one computed from
  // private_key (a caller that checked it once and remembers it): signing
  // then takes it as it is instead of computing it again.
  bool public_key_checked = false;
};

class GroupData;  // the group's state, defined by the implementation
class MessageGroupData;

// Its state is reached only through the functions below; the library's own
// way in (data_of) is defined where GroupData is.
class Group {
 public:
  explicit Group(std::unique_ptr<GroupData> data);
  Group(Group&&) noexcept;
  Group& operator=(Group&&) noexcept;
  ~Group();

 private:
  friend GroupData& data_of(Group& group);
  friend const GroupData& data_of(const Group& group);
  std::unique_ptr<GroupData> data_;
};

// A group loaded only for application messages: sending, reading and
// listing members. Commits need the whole group (Group); this type has no
// way to make or apply one. It reads the Store's tree record in place, so
// the Store it was loaded from must outlive it and keep that record.
class MessageGroup {
 public:
  explicit MessageGroup(std::unique_ptr<MessageGroupData> data);
  MessageGroup(MessageGroup&&) noexcept;
  MessageGroup& operator=(MessageGroup&&) noexcept;
  ~MessageGroup();

 private:
  friend MessageGroupData& data_of(MessageGroup& group);
  friend const MessageGroupData& data_of(const MessageGroup& group);
  std::unique_ptr<MessageGroupData> data_;
};

// What a commit of this device gives: the Commit as an MLSMessage (a
// PrivateMessage of the current epoch) and a Welcome MLSMessage when members
// were added.
struct CommitOutput {
  MLSMessage commit;
  std::optional<MLSMessage> welcome;
};

// A received Commit, verified and staged against the current epoch; it
// changes the group only through apply_received_commit.
class StagedCommit;
struct ValidatedCommit {
  std::shared_ptr<StagedCommit> staged;
};

struct ApplicationMessage {
  Bytes data;
};
struct ReceivedProposal {
  Proposal proposal;
};

struct ReceivedMessage {
  Bytes authenticated_data;
  Credential sender_credential;
  std::variant<ApplicationMessage, ReceivedProposal, ValidatedCommit> content;
};

// Absent when any record of the group is missing; fails when one is there
// but cannot be decoded.
Result<std::optional<Group>> load_group(const Store& store, BytesView group_id);

// As load_group(), reading only what application messages need: no tree
// is decoded and no private key of the tree is touched.
Result<std::optional<MessageGroup>> load_group_for_messages(const Store& store, BytesView group_id);
// The same for a caller that loads one group after another: the group's tree
// record is not walked when `known` holds its text, and is remembered in
// `known` otherwise. `known` must outlive the group, and is not given to
// another load while the group lives.
Result<std::optional<MessageGroup>> load_group_for_messages(const Store& store, BytesView group_id, KnownTree& known);
// Whether `group` was loaded with `known` holding its tree record, so that
// what a caller keeps beside `known` (as of its generation) holds for it.
bool uses_known_tree(const MessageGroup& group, const KnownTree& known);

Result<Group> create_group_with_id(Store& store, const Signer& signer, const Settings& settings,
                                   BytesView group_id, const Credential& credential);

// Joins with the first of the Welcome's secrets whose KeyPackage the Store
// holds; the tree comes from the GroupInfo's ratchet_tree extension unless
// `ratchet_tree` is given. A normal KeyPackage's keys are deleted, a
// last-resort one's kept. Fails when a group with that id is saved already,
// unless this device was removed from it and the Welcome's epoch is later
// than the removal's: the joined group then replaces it. Nothing is written
// before every check has passed. Also fails when the ratchet_tree extension
// is larger than `max_tree_size` bytes (checked before the tree is decoded or
// any of its leaves verified, so a caller that cannot store a tree that large
// does not pay for checking it). No clock: leaves already in a tree are not
// held to their KeyPackage lifetime.
Result<Group> join_from_welcome(Store& store, const Settings& settings, const Welcome& welcome,
                                const std::optional<RatchetTree>& ratchet_tree = {},
                                std::size_t max_tree_size = SIZE_MAX);

// Checks every KeyPackage fully (validate_key_package), all of them at once
// on the worker pool.
Result<CommitOutput> commit_add_members(Group& group, const Signer& signer,
                                        const std::vector<KeyPackage>& key_packages);
// KeyPackages verified earlier in the same request: their signatures are not
// checked again, the rest of each KeyPackage is.
Result<CommitOutput> commit_add_members(Group& group, const Signer& signer,
                                        const std::vector<keypackage::VerifiedKeyPackage>& key_packages);
Result<CommitOutput> commit_remove_members(Group& group, const Signer& signer,
                                           const std::vector<tree::LeafIndex>& leaf_indices);
Status apply_own_commit(Group& group, Store& store);

void set_authenticated_data(Group& group, Bytes data);
void set_authenticated_data(MessageGroup& group, Bytes data);
Result<MLSMessage> encrypt_application_message(Group& group, Store& store, const Signer& signer,
                                               BytesView plaintext);
Result<MLSMessage> encrypt_application_message(MessageGroup& group, Store& store, const Signer& signer,
                                               BytesView plaintext);

// False when receive_message would refuse a message with this header
// whatever its body: the group is inactive, the message is for another group
// or epoch, or its wire format is one the settings do not accept.
bool may_receive(const Group& group, const ProtocolHeader& header);
bool may_receive(const MessageGroup& group, const ProtocolHeader& header);

// Fails for every wire format but PublicMessage and PrivateMessage, and for
// a PublicMessage unless the settings accept them. A proposal is kept for
// commits by reference, until the epoch ends, when the settings ask for it.
Result<ReceivedMessage> receive_message(Group& group, Store& store, const MLSMessage& message);
// The same checks and result. A commit is staged against the whole group,
// read from the Store for it; it can be applied only to a Group.
Result<ReceivedMessage> receive_message(MessageGroup& group, Store& store, const MLSMessage& message);
Status apply_received_commit(Group& group, Store& store, const ValidatedCommit& commit);

// For an inactive group: the members when this device was removed, and once
// saved and loaded again only their leaf indices and credentials.
std::vector<LeafMember> list_members(const Group& group);
// The same members, as views into `group`.
std::vector<MemberView> list_member_views(const Group& group);
std::vector<MemberView> list_member_views(const MessageGroup& group);
std::uint64_t current_epoch(const Group& group);
std::uint64_t current_epoch(const MessageGroup& group);
BytesView read_group_id(const Group& group);
BytesView read_group_id(const MessageGroup& group);
bool is_active(const Group& group);
bool is_active(const MessageGroup& group);
// The epoch authenticator of the current epoch (for conformance tests).
BytesView epoch_authenticator(const Group& group);

}  // namespace mls::group
