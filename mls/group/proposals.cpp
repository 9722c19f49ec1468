/*
 * Checks the proposals of a commit, applies them to GroupData next, and resolves the pre-shared
 * keys they name. verify_added_key_packages verifies Add proposals' key packages in one batch and
 * flags them, so apply_proposals later only rechecks their fields. apply_proposals sorts proposals
 * by type and refuses forbidden ones. It then applies them in a fixed order and reports the
 * removed and added leaves and whether a path is required. psk_secret_for turns the PSK ids it
 * collected into one secret.
 */
#include "proposals.h"

#include <algorithm>
#include <set>

#include "mls/crypto/suite.h"
#include "mls/group/reasons.h"
#include "mls/keypackage/validate.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/schedule/key_schedule.h"
#include "mls/schedule/psk_secret.h"
#include "mls/treekem/leaf_validation.h"
#include "mls/treekem/tree_proposals.h"

namespace mls::group {

namespace {

// Every member must support the group's non-default extensions and whatever
// required_capabilities demands. Each member's lists are sorted once, so the
// cost is the size of the tree, not members times types.
Status check_members_support_context(const GroupData& next, const treekem::GroupRequirements& required) {
  std::vector<std::uint16_t> types;
  types.reserve(next.context.extensions.size());
  for (const auto& ext : next.context.extensions) types.push_back(ext.extension_type);
  std::sort(types.begin(), types.end());
  // Duplicates are looked for before default types are dropped, so a repeated default extension is
  // refused too.
  if (std::adjacent_find(types.begin(), types.end()) != types.end()) {
    return fail(GroupReason::repeated_context_extension);
  }
  std::erase_if(types, treekem::is_default_extension);
  const CodeSet in_use(std::move(types));
  for (std::uint32_t i = 0; i < next.tree.leaf_count(); ++i) {
    const LeafNode* leaf = next.tree.leaf(tree::LeafIndex{i});
    if (leaf == nullptr) continue;
    const Capabilities& caps = leaf->capabilities;
    if (!lists_all(caps.extensions, in_use)) return fail(GroupReason::member_lacks_context_extension);
    if (!lists_all(caps.extensions, required.extensions)) return fail(GroupReason::member_lacks_required_extension);
    if (!lists_all(caps.proposals, required.proposals)) return fail(GroupReason::member_lacks_required_proposal);
    if (!lists_all(caps.credentials, required.credentials)) return fail(GroupReason::member_lacks_required_credential);
  }
  return {};
}

}  // namespace

Status verify_added_key_packages(std::vector<CommittedProposal>& proposals, std::uint64_t now_seconds) {
  // Adds that are already flagged are skipped. The rest go out in one batch, kept in step with
  // pointers to their items.
  std::vector<CommittedProposal*> unverified;
  std::vector<KeyPackage> key_packages;
  for (auto& item : proposals) {
    if (item.key_package_verified) continue;
    if (const auto* add = std::get_if<AddProposal>(&item.proposal.content)) {
      unverified.push_back(&item);
      key_packages.push_back(add->key_package);
    }
  }
  const auto verified = keypackage::verify_key_packages(std::move(key_packages), now_seconds);
  // Results are taken to match key_packages in order. The first failure is returned, and earlier
  // items stay flagged.
  for (std::size_t i = 0; i < verified.size(); ++i) {
    if (!verified[i].ok()) return verified[i].error();
    unverified[i]->key_package_verified = true;
  }
  return {};
}

Result<AppliedProposals> apply_proposals(GroupData& next, tree::LeafIndex committer,
                                         const std::vector<CommittedProposal>& proposals, std::uint64_t now_seconds) {
  AppliedProposals applied;
  // A commit with no proposals must carry a path. Update, remove and context-extension proposals
  // also require one, while adds and PSKs do not.
  applied.path_required = proposals.empty();

  const GroupContextExtensionsProposal* extensions = nullptr;
  std::vector<const CommittedProposal*> updates, removes, adds;
  // Holds the leaves updated or removed so far, since one leaf may take at most one such change.
  std::set<tree::LeafIndex> touched;
  std::set<Bytes> psk_ids;
  for (const auto& item : proposals) {
    switch (item.proposal.type()) {
      case ProposalType::add:
        adds.push_back(&item);
        break;
      case ProposalType::update:
        if (item.sender_leaf == committer) return fail(GroupReason::committer_update);
        if (!touched.insert(item.sender_leaf).second) return fail(GroupReason::two_changes_to_leaf);
        updates.push_back(&item);
        applied.path_required = true;
        break;
      case ProposalType::remove: {
        const tree::LeafIndex removed = std::get<RemoveProposal>(item.proposal.content).removed;
        if (removed == committer) return fail(GroupReason::committer_removed);
        // This is checked against the tree as it stands before any proposal is applied.
        if (next.tree.leaf(removed) == nullptr) return fail(GroupReason::remove_of_blank);
        if (!touched.insert(removed).second) return fail(GroupReason::two_changes_to_leaf);
        removes.push_back(&item);
        applied.removed.push_back(removed);
        applied.path_required = true;
        break;
      }
      case ProposalType::psk: {
        const auto& id = std::get<PreSharedKeyProposal>(item.proposal.content).psk;
        // Ids are compared by their encoding, so the same PSK named twice is refused.
        if (!psk_ids.insert(encode(id)).second) return fail(GroupReason::repeated_psk);
        if (id.psk_nonce.size() != crypto::kHashSize) return fail(GroupReason::psk_nonce_size);
        // Reinit and branch PSKs belong to those operations, not to a commit.
        if (id.psk_type == PskType::resumption && id.usage != ResumptionPskUsage::application) {
          return fail(GroupReason::resumption_usage);
        }
        applied.psks.push_back(id);
        break;
      }
      case ProposalType::group_context_extensions:
        if (extensions != nullptr) return fail(GroupReason::two_context_extensions);
        extensions = &std::get<GroupContextExtensionsProposal>(item.proposal.content);
        applied.path_required = true;
        break;
      case ProposalType::reinit:
      case ProposalType::external_init:
        return fail(GroupReason::proposal_not_accepted);
    }
  }

  // The first pass never changes next. From here on, a failure leaves next with the changes made
  // so far.
  if (extensions != nullptr) next.context.extensions = extensions->extensions;
  // Requirements are read from the new extensions, so updates and adds are checked against the
  // context this commit creates.
  auto requirements = treekem::GroupRequirements::of(next.context);
  if (!requirements) return requirements.error();
  // Updates come first, then removes, then adds, so free_leaf is asked only once the removed
  // leaves are blanked.
  for (const auto* item : updates) {
    const auto& update = std::get<UpdateProposal>(item->proposal.content);
    const treekem::LeafNodeCheck check{next.context, *requirements, LeafNodeSource::update, std::nullopt};
    const tree::LeafIndex sender = item->sender_leaf;
    MLS_TRY(treekem::validate_leaf_node(next.tree, update.leaf_node, sender, check));
    MLS_TRY(treekem::apply_update(next.tree, sender, update));
  }
  for (const auto* item : removes) {
    MLS_TRY(treekem::apply_remove(next.tree, std::get<RemoveProposal>(item->proposal.content)));
  }
  for (const auto* item : adds) {
    const auto& add = std::get<AddProposal>(item->proposal.content);
    // A key package flagged by verify_added_key_packages only needs its fields checked. Any other
    // is validated in full.
    if (item->key_package_verified) {
      MLS_TRY(keypackage::check_key_package_fields(add.key_package, now_seconds));
    } else {
      MLS_TRY(keypackage::validate_key_package(add.key_package, now_seconds));
    }
    if (add.key_package.cipher_suite != next.context.cipher_suite || add.key_package.version != next.context.version) {
      return fail(GroupReason::key_package_suite);
    }
    // validate_key_package has verified the leaf's signature over the same bytes.
    const treekem::LeafNodeCheck check{next.context, *requirements, LeafNodeSource::key_package, now_seconds, true};
    // The leaf node is validated for the index that free_leaf() gives before the add.
    MLS_TRY(treekem::validate_leaf_node(next.tree, add.key_package.leaf_node, next.tree.free_leaf(), check));
    auto leaf = treekem::apply_add(next.tree, add);
    if (!leaf.ok()) return leaf.error();
    // added and added_key_packages grow together, with one entry per add in proposal order.
    applied.added.push_back(*leaf);
    applied.added_key_packages.push_back(add.key_package);
  }
  // This runs only when the extensions change. Then every leaf, old and newly added, must support
  // the new context.
  if (extensions != nullptr) MLS_TRY(check_members_support_context(next, *requirements));
  return applied;
}

namespace {

// External PSKs come from the settings' callback, if one is set. All other types are looked up
// among the group's kept resumption secrets, and only for the same group id.
std::optional<Secret> find_psk(const Settings& settings, const GroupData* group, const PreSharedKeyID& id) {
  if (id.psk_type == PskType::external) {
    if (!settings.external_psk) return std::nullopt;
    return settings.external_psk(id.psk_id);
  }
  if (group == nullptr || !equal(id.psk_group_id, group->context.group_id)) return std::nullopt;
  // The first kept secret of the named epoch wins, and a clone is returned.
  for (const auto& kept : group->resumption_psks) {
    if (kept.epoch == id.psk_epoch) return kept.secret.clone();
  }
  return std::nullopt;
}

}  // namespace

Result<Secret> psk_secret_for(const Settings& settings, const GroupData* group,
                              const std::vector<PreSharedKeyID>& psks) {
  // No PSKs gives the zero secret rather than a derived one.
  if (psks.empty()) return schedule::zero_secret();
  std::vector<schedule::PskInput> inputs;
  inputs.reserve(psks.size());
  for (const auto& id : psks) {
    auto value = find_psk(settings, group, id);
    // A single id that cannot be found fails the whole set.
    if (!value) return fail(GroupReason::psk_not_held);
    // Inputs keep proposal order, each labelled by its encoded id.
    inputs.push_back(schedule::PskInput{encode(id), std::move(*value)});
  }
  return schedule::derive_psk_secret(inputs);
}

}  // namespace mls::group
