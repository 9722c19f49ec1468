/*
 * Decides whether a LeafNode may stand at a given leaf of a ratchet tree. validate_leaf_in_place
 * runs its checks in a fixed order: key sizes, then source and lifetime, then the signature over
 * the leaf with group id and leaf index, then the capabilities against the group context and the
 * requirements decoded by GroupRequirements::of, and last credential-type support against the
 * other members, using counts kept in the tree's TreeIndex. validate_leaf_node then adds that
 * neither key is already held elsewhere in the tree. The first check that fails decides the
 * LeafReason reported.
 */
#include "mls/treekem/leaf_validation.h"

#include <algorithm>

#include "mls/crypto/suite.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/treekem/reasons.h"

namespace mls::treekem {
namespace {

// Linear search; each list is searched only a fixed number of times per leaf.
bool lists(const std::vector<std::uint16_t>& values, std::uint16_t wanted) {
  return std::find(values.begin(), values.end(), wanted) != values.end();
}

bool lists_credential(const LeafNode& leaf, std::uint16_t type) { return lists(leaf.capabilities.credentials, type); }

std::uint16_t credential_type(const LeafNode& leaf) { return static_cast<std::uint16_t>(leaf.credential.type()); }

// Default types need not be listed in capabilities, so they are removed before a requirement set
// is built from the list.
CodeSet without_defaults(std::vector<std::uint16_t> types, bool (*is_default)(std::uint16_t)) {
  types.erase(std::remove_if(types.begin(), types.end(), is_default), types.end());
  return CodeSet(std::move(types));
}

// Each list is searched a fixed number of times, or sorted once, so a leaf
// with long lists costs n log n, never n times m.
Status check_capabilities(const LeafNode& leaf, const LeafNodeCheck& check) {
  const Capabilities& caps = leaf.capabilities;
  if (!lists(caps.versions, check.group.version)) return fail(LeafReason::version);
  if (!lists(caps.cipher_suites, check.group.cipher_suite)) {
    return fail(LeafReason::cipher_suite);
  }
  // The leaf's own credential type must appear in its own capabilities list.
  if (!lists_credential(leaf, credential_type(leaf))) return fail(LeafReason::unlisted_credential);
  std::vector<std::uint16_t> carried;
  carried.reserve(leaf.extensions.size());
  // Only extensions that are not default ones must be listed in capabilities; defaults are skipped
  // when collecting what the leaf carries.
  for (const Extension& ext : leaf.extensions) {
    if (!is_default_extension(ext.extension_type)) carried.push_back(ext.extension_type);
  }
  if (!lists_all(caps.extensions, CodeSet(std::move(carried)))) {
    return fail(LeafReason::unlisted_extension);
  }
  // Requirements from the group's required_capabilities extension, already stripped of default
  // extension and proposal types by GroupRequirements::of.
  const GroupRequirements& required = check.requirements;
  if (!lists_all(caps.extensions, required.extensions)) return fail(LeafReason::lacks_required_extension);
  if (!lists_all(caps.proposals, required.proposals)) return fail(LeafReason::lacks_required_proposal);
  if (!lists_all(caps.credentials, required.credentials)) return fail(LeafReason::lacks_required_credential);
  return {};
}

// Credential types must be mutually supported between this leaf and every
// other member. Counts come from the index, so this is O(log n), not a scan.
Status check_credential_support(const PublicTree& tree, const LeafNode& leaf, LeafIndex leaf_index) {
  // The leaf now at `leaf_index`, or null when that slot is blank; when the new leaf replaces it,
  // the occupant's own counts must not count against the newcomer.
  const LeafNode* occupant = tree.leaf(leaf_index);
  const TreeIndex& index = tree.index();
  for (const auto& [type, users] : index.credentials_in_use()) {
    // Example: type 2 used by 1 member, and that member is the occupant: others = 0, so the new
    // leaf need not list type 2.
    const std::uint32_t others = users - (occupant && credential_type(*occupant) == type ? 1u : 0u);
    if (others > 0 && !lists_credential(leaf, type)) {
      return fail(LeafReason::credential_in_use_unsupported);
    }
  }
  const std::uint16_t own = credential_type(leaf);
  // Every other member must list the new leaf's type. Example: 5 members, occupant listing it, 5
  // supporters: 4 others against 4 other supporters, accepted; for a blank slot all 5 members must
  // be supporters.
  const std::uint32_t other_members = tree.member_count() - (occupant ? 1u : 0u);
  const std::uint32_t other_supporters =
      index.credential_supporters(own) - (occupant && lists_credential(*occupant, own) ? 1u : 0u);
  if (other_supporters != other_members) return fail(LeafReason::credential_unsupported_by_member);
  return {};
}

Status check_source(const LeafNode& leaf, const LeafNodeCheck& check) {
  // A check without a source accepts a leaf of any source.
  if (check.source && leaf.leaf_node_source != *check.source) return fail(LeafReason::wrong_source);
  // Only key_package leaves have their lifetime checked, and only when the caller supplies a time;
  // both bounds are inclusive, so now equal to not_after passes.
  if (leaf.leaf_node_source == LeafNodeSource::key_package && check.now) {
    if (*check.now < leaf.lifetime.not_before || *check.now > leaf.lifetime.not_after) {
      return fail(LeafReason::lifetime);
    }
  }
  return {};
}

}  // namespace

Result<GroupRequirements> GroupRequirements::of(const GroupContext& group) {
  GroupRequirements out;
  const Extension* ext = find_extension(group.extensions, kExtensionRequiredCapabilities);
  // Without a required_capabilities extension every requirement set stays empty.
  if (ext == nullptr) return out;
  auto required = decode_required_capabilities(ext->extension_data);
  if (!required) return fail(LeafReason::malformed_required_capabilities);
  out.extensions = without_defaults(std::move(required->extension_types), is_default_extension);
  out.proposals = without_defaults(std::move(required->proposal_types), is_default_proposal);
  // Credential types are kept as listed; no defaults are removed from them.
  out.credentials = CodeSet(std::move(required->credential_types));
  return out;
}

bool leaf_signature_valid(const LeafNode& leaf, LeafIndex leaf_index, const GroupContext& group) {
  // The bytes verified are built from the leaf together with the group id and leaf index passed
  // in, under the "LeafNodeTBS" label.
  const Bytes tbs = leaf_node_tbs(leaf, group.group_id, leaf_index);
  return crypto::verify_with_label(leaf.signature_key, "LeafNodeTBS", tbs, leaf.signature);
}

Status validate_leaf_in_place(const PublicTree& tree, const LeafNode& leaf, LeafIndex leaf_index,
                              const LeafNodeCheck& check) {
  // Key sizes come first, so a malformed key fails before the costlier signature verification.
  if (leaf.encryption_key.size() != crypto::kKemPublicSize ||
      leaf.signature_key.size() != crypto::kSignaturePublicSize) {
    return fail(LeafReason::key_size);
  }
  MLS_TRY(check_source(leaf, check));
  // When the caller sets signature_verified, the signature is not verified a second time here.
  if (!check.signature_verified && !leaf_signature_valid(leaf, leaf_index, check.group)) {
    return fail(LeafReason::signature);
  }
  MLS_TRY(check_capabilities(leaf, check));
  // Capabilities are checked before credential support, so a leaf that fails both reports the
  // capability reason.
  return check_credential_support(tree, leaf, leaf_index);
}

Status validate_leaf_node(const PublicTree& tree, const LeafNode& leaf, LeafIndex leaf_index,
                          const LeafNodeCheck& check) {
  MLS_TRY(validate_leaf_in_place(tree, leaf, leaf_index, check));
  // No node is excluded, so the key must match none at all, including the leaf being replaced: a
  // member cannot keep its old encryption key.
  if (tree.index().find_encryption_key(leaf.encryption_key)) return fail(LeafReason::encryption_key_in_tree);
  // Only the leaf at `leaf_index` itself may hold the same signature key, so a member keeps its
  // signature key across an update.
  if (tree.index().find_signature_key(leaf.signature_key, leaf_index)) {
    return fail(LeafReason::signature_key_in_tree);
  }
  return {};
}

}  // namespace mls::treekem
