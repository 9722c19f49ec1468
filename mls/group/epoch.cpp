/*
 * Installs a new epoch's secrets into a GroupData and keeps its transcript hash chain, shared by
 * group creation, own commits and received commits.
 */
#include "epoch.h"

#include "mls/schedule/transcript_hash.h"

namespace mls::group {

schedule::RatchetPolicy ratchet_policy(const Settings& settings) {
  return schedule::RatchetPolicy{settings.out_of_order_tolerance, settings.maximum_forward_distance};
}

Status install_epoch(GroupData& g, schedule::EpochSecrets& secrets) {
  auto tree = schedule::SecretTree::create(secrets.encryption_secret.view(), g.tree.leaf_count(),
                                           ratchet_policy(g.settings));
  if (!tree.ok()) return tree.error();
  g.secret_tree = std::move(*tree);
  g.keys.init_secret = std::move(secrets.init_secret);
  g.keys.sender_data_secret = std::move(secrets.sender_data_secret);
  g.keys.membership_key = std::move(secrets.membership_key);
  g.keys.exporter_secret = std::move(secrets.exporter_secret);
  g.keys.epoch_authenticator = std::move(secrets.epoch_authenticator);
  // With resumption_psk_epochs 2 and PSKs for epochs 5 and 6 held, epoch 7's push makes three and
  // the erase keeps 6 and 7; with 0 nothing is pushed and all are dropped.
  const std::size_t kept = g.settings.resumption_psk_epochs;
  if (kept > 0) g.resumption_psks.push_back(ResumptionPsk{g.context.epoch, std::move(secrets.resumption_psk)});
  if (g.resumption_psks.size() > kept) {
    g.resumption_psks.erase(g.resumption_psks.begin(),
                            g.resumption_psks.end() - static_cast<std::ptrdiff_t>(kept));
  }
  return {};
}

void set_interim_hash(GroupData& g, BytesView confirmation_tag) {
  g.interim_transcript_hash =
      schedule::interim_transcript_hash(g.context.confirmed_transcript_hash, confirmation_tag);
}

}  // namespace mls::group
