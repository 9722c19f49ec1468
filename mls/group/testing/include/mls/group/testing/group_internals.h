#pragma once

// Tests' and fuzz targets' one way into a group's state and into operations
// the library keeps to itself. Linked only by tests and fuzz targets (target
// mls_group_testing), never by the library's users.

#include <cstdint>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/common/store.h"
#include "mls/group/group.h"
#include "mls/messages/group_context.h"
#include "mls/messages/mls_message.h"
#include "mls/messages/proposal.h"
#include "mls/schedule/secret_tree.h"
#include "mls/treekem/public_tree.h"

namespace mls::group::testing {

const GroupContext& context(const Group& group);
tree::LeafIndex own_leaf(const Group& group);
const treekem::PublicTree& tree(const Group& group);
// Mutable: protecting or opening a message consumes its ratchet's keys.
schedule::SecretTree& secret_tree(Group& group);
BytesView sender_data_secret(const Group& group);

// The secrets `group` holds that must never leave the device: the epoch's
// secrets, this device's private keys in the tree and the secret tree's node
// secrets, as views into it.
std::vector<BytesView> held_secrets(const Group& group);

// receive_message and a commit of `proposals` by value, at the time
// `now_seconds` instead of the wall clock (KeyPackage lifetimes).
Result<ReceivedMessage> receive_message_at(Group& group, Store& store, const MLSMessage& message,
                                           std::uint64_t now_seconds);
Result<CommitOutput> commit_proposals_at(Group& group, const Signer& signer, std::vector<Proposal> proposals,
                                         std::uint64_t now_seconds);

// The AEAD key and nonce that encrypt a Welcome's GroupInfo, from the
// welcome secret.
Secret welcome_key(BytesView welcome_secret);
Secret welcome_nonce(BytesView welcome_secret);

}  // namespace mls::group::testing
