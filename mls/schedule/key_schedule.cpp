/*
 * Implements the epoch key schedule. The previous init_secret and the commit secret are extracted
 * and expanded with the encoded GroupContext into the joiner secret, which is then combined with
 * the PSK secret into a member secret. The member secret yields the welcome secret and the epoch
 * secret, and the epoch secret yields every other secret. Existing members and joiners both go
 * through derive_from_joiner, so the two paths give identical EpochSecrets.
 */
#include "mls/schedule/key_schedule.h"

#include "mls/schedule/reasons.h"

namespace mls::schedule {
namespace {

// Every secret expanded with the GroupContext is Nh bytes long.
Secret expand_with_context(BytesView secret, std::string_view label, const Bytes& encoded_context) {
  return crypto::expand_with_label(secret, label, encoded_context, crypto::kHashSize);
}

// joiner_secret is taken by value because it is moved into the result. member_secret and
// epoch_secret are locals that end with the call, so neither is kept.
EpochSecrets derive_from_joiner(Secret joiner_secret, BytesView psk_secret, const Bytes& encoded_context) {
  EpochSecrets out;
  const Secret member_secret = crypto::extract(joiner_secret.view(), psk_secret);
  out.joiner_secret = std::move(joiner_secret);
  out.welcome_secret = crypto::derive_secret(member_secret.view(), "welcome");

  // Binding the encoded context here ties every later epoch secret to this GroupContext.
  const Secret epoch_secret = expand_with_context(member_secret.view(), "epoch", encoded_context);
  const BytesView epoch = epoch_secret.view();
  out.sender_data_secret = crypto::derive_secret(epoch, "sender data");
  out.encryption_secret = crypto::derive_secret(epoch, "encryption");
  out.exporter_secret = crypto::derive_secret(epoch, "exporter");
  out.external_secret = crypto::derive_secret(epoch, "external");
  out.confirmation_key = crypto::derive_secret(epoch, "confirm");
  out.membership_key = crypto::derive_secret(epoch, "membership");
  out.resumption_psk = crypto::derive_secret(epoch, "resumption");
  out.epoch_authenticator = crypto::derive_secret(epoch, "authentication");
  out.init_secret = crypto::derive_secret(epoch, "init");
  return out;
}

}  // namespace

Secret zero_secret() { return Secret(crypto::kHashSize); }

// These steps repeat the first half of derive_epoch, so the two must change together or joiners
// and members would disagree.
Secret derive_joiner_secret(BytesView previous_init_secret, BytesView commit_secret, const GroupContext& context) {
  const Secret extracted = crypto::extract(previous_init_secret, commit_secret);
  return expand_with_context(extracted.view(), "joiner", encode(context));
}

// This repeats the welcome step of derive_from_joiner, for a joiner that has no GroupContext yet.
Secret derive_welcome_secret(BytesView joiner_secret, BytesView psk_secret) {
  const Secret member_secret = crypto::extract(joiner_secret, psk_secret);
  return crypto::derive_secret(member_secret.view(), "welcome");
}

EpochSecrets derive_epoch(BytesView previous_init_secret, BytesView commit_secret, BytesView psk_secret,
                          const GroupContext& context) {
  // The context is encoded once and used for both the joiner and the epoch expansions.
  const Bytes encoded_context = encode(context);
  const Secret extracted = crypto::extract(previous_init_secret, commit_secret);
  return derive_from_joiner(expand_with_context(extracted.view(), "joiner", encoded_context), psk_secret,
                            encoded_context);
}

EpochSecrets derive_epoch_from_joiner(BytesView joiner_secret, BytesView psk_secret, const GroupContext& context) {
  return derive_from_joiner(Secret(joiner_secret), psk_secret, encode(context));
}

Result<crypto::HpkeKeyPair> derive_external_key_pair(BytesView external_secret) {
  return crypto::derive_hpke_key_pair(external_secret);
}

Result<Secret> export_secret(BytesView exporter_secret, std::string_view label, BytesView context,
                             std::size_t length) {
  // The bound is inclusive, so exactly kMaxExportLength is accepted. A refused request derives
  // nothing.
  if (length > kMaxExportLength) return fail(ScheduleReason::exporter_too_long);
  const Secret labeled = crypto::derive_secret(exporter_secret, label);
  // The context is hashed first, so any context length gives a fixed-size expansion context.
  return crypto::expand_with_label(labeled.view(), "exported", crypto::hash(context), length);
}

}  // namespace mls::schedule
