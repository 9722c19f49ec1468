/*
 * Codecs for Welcome, its per-recipient EncryptedGroupSecrets and the GroupSecrets plaintext.
 * Secret fields are read through read_secret straight into Secret objects. encode(GroupSecrets)
 * returns a Secret rather than Bytes, so the serialised secrets stay in that type. On read, the
 * PSK list is capped at kMaxPsks and the recipient list at kMaxWelcomeSecrets.
 */
#include "mls/messages/welcome.h"

#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {
namespace {

// Reads opaque<V> straight into a Secret, leaving no plain copy behind.
bool read_secret(codec::Reader& r, Secret& out) {
  BytesView view;
  if (!r.opaque(view)) return false;
  out = Secret(view);
  return true;
}

}  // namespace

void write(codec::Writer& w, const GroupSecrets& secrets) {
  w.opaque(secrets.joiner_secret.view());
  // The optional path secret is a presence flag followed, when set, by an opaque value.
  w.optional(secrets.path_secret, [](codec::Writer& out, const Secret& s) { out.opaque(s.view()); });
  detail::write_list(w, secrets.psks);
}

bool read(codec::Reader& r, GroupSecrets& secrets) {
  // Reset first so a message without a path secret leaves it empty rather than holding a previous
  // one.
  secrets.path_secret.reset();
  bool has_path_secret = false;
  if (!read_secret(r, secrets.joiner_secret) || !r.presence(has_path_secret)) return false;
  if (has_path_secret) {
    // Decoded into a local and moved in only after the read succeeds.
    Secret path_secret;
    if (!read_secret(r, path_secret)) return false;
    secrets.path_secret = std::move(path_secret);
  }
  return detail::read_list(r, secrets.psks, kMaxPsks);
}

void write(codec::Writer& w, const EncryptedGroupSecrets& secrets) {
  w.opaque(secrets.new_member);
  write(w, secrets.encrypted_group_secrets);
}

bool read(codec::Reader& r, EncryptedGroupSecrets& secrets) {
  return r.opaque(secrets.new_member) && read(r, secrets.encrypted_group_secrets);
}

void write(codec::Writer& w, const Welcome& welcome) {
  w.u16(welcome.cipher_suite);
  detail::write_list(w, welcome.secrets);
  w.opaque(welcome.encrypted_group_info);
}

bool read(codec::Reader& r, Welcome& welcome) {
  return r.u16(welcome.cipher_suite) && detail::read_list(r, welcome.secrets, kMaxWelcomeSecrets) &&
         r.opaque(welcome.encrypted_group_info);
}

// Builds the bytes with a Writer directly instead of encode_with, so the result can be wrapped as
// a Secret.
Secret encode(const GroupSecrets& secrets) {
  codec::Writer w;
  write(w, secrets);
  return Secret(w.take());
}

Result<GroupSecrets> decode_group_secrets(BytesView data) { return detail::decode_with<GroupSecrets>(data); }

Bytes encode(const EncryptedGroupSecrets& secrets) { return detail::encode_with(secrets); }

Result<EncryptedGroupSecrets> decode_encrypted_group_secrets(BytesView data) {
  return detail::decode_with<EncryptedGroupSecrets>(data);
}

Bytes encode(const Welcome& welcome) { return detail::encode_with(welcome); }

Result<Welcome> decode_welcome(BytesView data) { return detail::decode_with<Welcome>(data); }

}  // namespace mls
