/*
 * Encrypts one application message for the current epoch: the shared `encrypt_in` checks the group
 * is operational with nothing pending, builds and signs the FramedContent as a member, protects it
 * as a PrivateMessage with the secret tree and sender data secret, then saves the secret tree. The
 * two public overloads differ only in how they report a pending commit.
 */
#include "mls/framing/content_auth.h"
#include "mls/framing/private_protection.h"
#include "mls/group/group.h"
#include "group_data.h"
#include "mls/group/reasons.h"
#include "records.h"

namespace mls::group {

namespace {

Result<MLSMessage> encrypt_in(GroupCore& g, bool commit_pending, Store& store, const Signer& signer,
                              BytesView plaintext) {
  if (g.status != GroupStatus::operational) return fail(GroupReason::inactive);
  // Application data may not be sent while proposals are held or a commit of this device awaits
  // apply_own_commit.
  if (!g.proposals.empty() || commit_pending) return fail(GroupReason::pending);

  FramedContent content;
  content.group_id = g.context.group_id;
  content.epoch = g.context.epoch;
  content.sender = Sender::member(g.own_leaf);
  // The authenticated data set by set_authenticated_data goes with this one message only; clearing
  // it leaves the moved-from buffer in a definite empty state for the next send.
  content.authenticated_data = std::move(g.authenticated_data);
  g.authenticated_data.clear();
  content.content = ApplicationData{Bytes(plaintext.begin(), plaintext.end())};

  // With public_key_checked set, the key is imported as a pair with the public key; otherwise it
  // is imported from the private key alone.
  auto key = signer.public_key_checked ? crypto::SigningKey::import_pair(signer.private_key.view(), signer.public_key)
                                       : crypto::SigningKey::import(signer.private_key.view());
  if (!key.ok()) return key.error();
  auto signed_content = framing::sign_content(WireFormat::mls_private_message, std::move(content), g.context, *key);
  if (!signed_content.ok()) return signed_content.error();
  auto message = framing::protect_private(*signed_content, g.secret_tree, g.keys.sender_data_secret.view(),
                                          g.settings.padding);
  if (!message.ok()) return message.error();
  // Reached only after protection succeeded, so the secret tree written back is the one this
  // message drew its key from.
  write_secret_tree(store, g);
  return MLSMessage{kProtocolVersionMls10, std::move(*message)};
}

}  // namespace

Result<MLSMessage> encrypt_application_message(Group& group, Store& store, const Signer& signer,
                                               BytesView plaintext) {
  GroupData& g = data_of(group);
  return encrypt_in(g, g.pending_commit != nullptr, store, signer, plaintext);
}

Result<MLSMessage> encrypt_application_message(MessageGroup& group, Store& store, const Signer& signer,
                                               BytesView plaintext) {
  // A MessageGroup has no pending_commit member, so no commit of this device can be pending there.
  return encrypt_in(data_of(group), false, store, signer, plaintext);
}

}  // namespace mls::group
