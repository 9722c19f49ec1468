/*
 * Forwards each accessor to the group's internal data through data_of, and each timed operation or
 * Welcome key derivation to the library's function of the same name in mls::group, so tests and
 * fuzz targets reach them without the library exporting them.
 */
#include "mls/group/testing/group_internals.h"

#include "at_time.h"
#include "group_data.h"
#include "welcome_build.h"

namespace mls::group::testing {

const GroupContext& context(const Group& group) { return data_of(group).context; }
tree::LeafIndex own_leaf(const Group& group) { return data_of(group).own_leaf; }
const treekem::PublicTree& tree(const Group& group) { return data_of(group).tree; }
schedule::SecretTree& secret_tree(Group& group) { return data_of(group).secret_tree; }
BytesView sender_data_secret(const Group& group) { return data_of(group).keys.sender_data_secret.view(); }

// Views point into the group's own secrets, so they stay valid only while `group` and those
// secrets live. The four epoch secrets come first, then one private key per path-key entry, then
// every node secret of the secret tree.
std::vector<BytesView> held_secrets(const Group& group) {
  const GroupData& g = data_of(group);
  std::vector<BytesView> out;
  for (const Secret* s : {&g.keys.init_secret, &g.keys.sender_data_secret, &g.keys.membership_key,
                          &g.keys.exporter_secret}) {
    out.push_back(s->view());
  }
  for (const auto& [node, pair] : g.path_keys.entries()) out.push_back(pair.private_key.view());
  for (const auto& [node, secret] : g.secret_tree.node_secrets()) out.push_back(secret.view());
  return out;
}

Result<ReceivedMessage> receive_message_at(Group& group, Store& store, const MLSMessage& message,
                                           std::uint64_t now_seconds) {
  return group::receive_message_at(group, store, message, now_seconds);
}

Result<CommitOutput> commit_proposals_at(Group& group, const Signer& signer, std::vector<Proposal> proposals,
                                         std::uint64_t now_seconds) {
  return group::commit_proposals_at(group, signer, std::move(proposals), now_seconds);
}

Secret welcome_key(BytesView welcome_secret) { return group::welcome_key(welcome_secret); }
Secret welcome_nonce(BytesView welcome_secret) { return group::welcome_nonce(welcome_secret); }

}  // namespace mls::group::testing
