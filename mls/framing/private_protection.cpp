/*
 * Encrypts signed content into a PrivateMessage and opens it again. protect_private checks every
 * input first, then takes the sender's next ratchet key, applies a random reuse guard to its
 * nonce, and seals the content under an AAD of group, epoch, type and authenticated data. It then
 * seals the leaf, generation and guard using the sender_data_secret and the content ciphertext.
 * unprotect_private reverses this: it opens the sender data, looks up membership, takes that
 * generation's key, decrypts, decodes strictly, checks the framing, and verifies the signature.
 */
#include "mls/framing/private_protection.h"

#include <algorithm>
#include <utility>

#include "mls/codec/codec.h"
#include "mls/crypto/suite.h"
#include "mls/framing/content_auth.h"
#include "framing_rules.h"
#include "reasons.h"
#include "sender_data.h"
#include "mls/schedule/message_keys.h"

namespace mls::framing {
namespace {

// Application data uses the application ratchet; proposals and commits share the handshake
// ratchet.
schedule::RatchetKind ratchet_for(ContentType type) {
  return type == ContentType::application ? schedule::RatchetKind::application : schedule::RatchetKind::handshake;
}

// The sender data AAD leaves out the authenticated data that the content AAD includes; both sides
// build these from the same message fields, or the AEAD open fails.
SenderDataAAD sender_data_aad(const PrivateMessage& m) { return {m.group_id, m.epoch, m.content_type}; }

PrivateContentAAD content_aad(const PrivateMessage& m) {
  return {m.group_id, m.epoch, m.content_type, m.authenticated_data};
}

// PrivateMessageContent with `padding` zero bytes; held as a Secret because it
// is the plaintext.
Result<Secret> encode_plaintext(const AuthenticatedContent& content, std::size_t padding) {
  codec::Writer w;
  write_content_body(w, content.content.content);
  write(w, content.auth, content.content.content_type());
  Bytes plain = w.take();
  // The encoding plus padding plus the AEAD tag must not exceed kMaxVarint; a failed writer is
  // reported with the same reason.
  if (w.failed() || plain.size() + padding + crypto::kAeadTagSize > codec::kMaxVarint) {
    return fail(FramingReason::content_too_large);
  }
  // The padding is zeros, as the receiver's strict parse requires.
  plain.resize(plain.size() + padding, 0);
  return Secret(std::move(plain));
}

Result<schedule::ReuseGuard> fresh_reuse_guard() {
  // Sized from a default ReuseGuard, so the random draw always matches the length copied below.
  auto random = crypto::random_bytes(schedule::ReuseGuard{}.size());
  MLS_TRY(random);
  schedule::ReuseGuard guard{};
  std::copy(random->data(), random->data() + guard.size(), guard.begin());
  return guard;
}

}  // namespace

Result<PrivateMessage> protect_private(const AuthenticatedContent& content, schedule::SecretTree& secret_tree,
                                       BytesView sender_data_secret, std::size_t padding) {
  // Wire format, framing, tag shape, padding, secret size and leaf range are all checked before
  // any ratchet key is drawn.
  if (content.wire_format != WireFormat::mls_private_message) return fail(FramingReason::wrong_wire_format);
  MLS_TRY(check_framing(content.wire_format, content.content));
  const ContentType type = content.content.content_type();
  MLS_TRY(check_auth_shape(type, content.auth));
  if (padding > kMaxPadding) return fail(FramingReason::padding_too_large);
  if (sender_data_secret.size() != crypto::kHashSize) return fail(FramingReason::sender_data_secret_size);
  const tree::LeafIndex leaf = content.content.sender.leaf_index;
  // check_framing admits only member senders to a private message, so leaf_index is the sender's
  // leaf; it must lie below leaf_count.
  if (leaf.value >= secret_tree.leaf_count()) return fail(FramingReason::sender_outside);

  // Everything that can fail for input reasons is checked before a ratchet
  // generation is spent.
  auto plaintext = encode_plaintext(content, padding);
  MLS_TRY(plaintext);
  auto guard = fresh_reuse_guard();
  MLS_TRY(guard);

  PrivateMessage out;
  out.group_id = content.content.group_id;
  out.epoch = content.content.epoch;
  out.content_type = type;
  out.authenticated_data = content.content.authenticated_data;

  // This call spends the generation: once it succeeds, a later failure in sealing does not give
  // the generation back.
  auto key = secret_tree.next_key(leaf, ratchet_for(type));
  MLS_TRY(key);
  const Secret nonce = schedule::apply_reuse_guard(key->nonce, *guard);
  auto ciphertext = crypto::aead_seal(key->key.view(), nonce.view(), encode(content_aad(out)), plaintext->view());
  MLS_TRY(ciphertext);
  out.ciphertext = std::move(*ciphertext);

  // Sealed after the content, because the sender data keys depend on out.ciphertext, which must
  // already be set.
  auto sender_data = seal_sender_data(sender_data_secret, sender_data_aad(out),
                                      SenderData{leaf, key->generation, *guard}, out.ciphertext);
  MLS_TRY(sender_data);
  out.encrypted_sender_data = std::move(*sender_data);
  return out;
}

Result<AuthenticatedContent> unprotect_private(const PrivateMessage& message, const GroupContext& context,
                                               schedule::SecretTree& secret_tree, BytesView sender_data_secret,
                                               const MemberKeyLookup& signature_key) {
  auto sender =
      open_sender_data(sender_data_secret, sender_data_aad(message), message.encrypted_sender_data, message.ciphertext);
  MLS_TRY(sender);
  // A leaf index of leaf_count or more is refused before the lookup is called.
  if (sender->leaf_index.value >= secret_tree.leaf_count()) return fail(FramingReason::sender_outside);
  // Membership first: only then may the sender's ratchet be touched.
  if (!signature_key) return fail(FramingReason::no_key_lookup);
  // A failed lookup returns here, so a non-member's message never reaches the ratchet.
  auto public_key = signature_key(sender->leaf_index);
  MLS_TRY(public_key);

  auto key = secret_tree.key_for(sender->leaf_index, ratchet_for(message.content_type), sender->generation);
  MLS_TRY(key);
  const Secret nonce = schedule::apply_reuse_guard(key->nonce, sender->reuse_guard);
  auto plaintext = crypto::aead_open(key->key.view(), nonce.view(), encode(content_aad(message)), message.ciphertext);
  // Any AEAD failure is reported as content_undecryptable, whatever the crypto layer's reason.
  if (!plaintext) return fail(FramingReason::content_undecryptable);
  const Secret plain(std::move(*plaintext));

  auto decoded = decode_private_message_content(plain.view(), message.content_type);
  MLS_TRY(decoded);
  AuthenticatedContent out;
  out.wire_format = WireFormat::mls_private_message;
  out.content.group_id = message.group_id;
  out.content.epoch = message.epoch;
  // The sender is rebuilt as a member from the decrypted sender data, since a PrivateMessage
  // carries no plain sender.
  out.content.sender = Sender::member(sender->leaf_index);
  out.content.authenticated_data = message.authenticated_data;
  out.content.content = std::move(decoded->content);
  out.auth = std::move(decoded->auth);

  // The framing and tag shape of the decoded content are checked before the signature, with the
  // wire format fixed to private.
  MLS_TRY(check_framing(out.wire_format, out.content));
  MLS_TRY(check_auth_shape(message.content_type, out.auth));
  if (!verify_content(out, context, *public_key)) return fail(FramingReason::signature);
  return out;
}

}  // namespace mls::framing
