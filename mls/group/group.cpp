/*
 * Implements the Group and MessageGroup handles and their read-only queries, plus cloning and
 * retiring a GroupData. A MessageGroupData reaches its leaves in one of two ways: through a
 * KnownTree's places, decoding a leaf's bytes from the stored record on first read and caching
 * them, or through the sorted leaves walked at load. Inactive groups answer member queries from
 * members_at_removal, because retire clears their tree.
 */
#include "mls/group/group.h"

#include <algorithm>

#include "group_data.h"
#include "mls/schedule/key_schedule.h"
#include "records.h"

namespace mls::group {

// Defined here, where GroupData is complete, as destroying a unique_ptr needs the complete type.
Group::Group(std::unique_ptr<GroupData> data) : data_(std::move(data)) {}
Group::Group(Group&&) noexcept = default;
Group& Group::operator=(Group&&) noexcept = default;
Group::~Group() = default;

MessageGroup::MessageGroup(std::unique_ptr<MessageGroupData> data) : data_(std::move(data)) {}
MessageGroup::MessageGroup(MessageGroup&&) noexcept = default;
MessageGroup& MessageGroup::operator=(MessageGroup&&) noexcept = default;
MessageGroup::~MessageGroup() = default;

bool MessageGroupData::has_leaf(tree::LeafIndex index) const {
  // With a KnownTree, membership is answered from its places without reading any leaf bytes.
  if (known != nullptr) return known->place(index) != nullptr;
  return leaf(index).has_value();
}

std::optional<treekem::RecordLeaf> MessageGroupData::leaf(tree::LeafIndex index) const {
  if (known != nullptr) {
    const LeafPlace* place = known->place(index);
    if (place == nullptr) return std::nullopt;
    // A read needs its sender's leaf alone: only its bytes are decoded.
    const auto [at, size] = KnownTree::span_of(*place);
    // The cache is keyed by place index, so each leaf's bytes are read from the record at most
    // once per group; a failed read returns nothing and caches nothing.
    auto read = read_leaves.find(place->index);
    if (read == read_leaves.end()) {
      auto bytes = record->public_range(at, size);
      if (!bytes) return std::nullopt;
      read = read_leaves.emplace(place->index, std::move(*bytes)).first;
    }
    // The cached bytes start at offset `at` of the record, which is passed so the place is
    // resolved relative to them.
    return KnownTree::leaf_in(read->second, at, *place);
  }
  // Binary search needs `leaves` sorted by index, as the walked load keeps them.
  auto at = std::lower_bound(leaves.begin(), leaves.end(), index,
                             [](const treekem::RecordLeaf& leaf, tree::LeafIndex i) { return leaf.index < i; });
  if (at == leaves.end() || at->index != index) return std::nullopt;
  return *at;
}

std::unique_ptr<GroupData> GroupData::clone_saved() const {
  // Authenticated data, kept proposals and any pending commit are not copied, so the staged epoch
  // starts without them.
  auto copy = std::make_unique<GroupData>(secret_tree.clone());
  copy->settings = settings;
  copy->status = status;
  copy->context = context;
  copy->tree = tree;
  copy->own_leaf = own_leaf;
  copy->path_keys = path_keys.clone();
  copy->keys = keys.clone();
  copy->resumption_psks.reserve(resumption_psks.size());
  for (const auto& psk : resumption_psks) copy->resumption_psks.push_back(psk.clone());
  copy->interim_transcript_hash = interim_transcript_hash;
  copy->members_at_removal = members_at_removal;
  return copy;
}

namespace {

std::vector<LeafMember> members_of(const treekem::PublicTree& tree) {
  std::vector<LeafMember> members;
  members.reserve(tree.member_count());
  // Every leaf index is visited and blank leaves, which give null, are skipped.
  for (std::uint32_t i = 0; i < tree.leaf_count(); ++i) {
    const tree::LeafIndex index{i};
    if (const LeafNode* leaf = tree.leaf(index)) {
      members.push_back(LeafMember{index, leaf->credential, leaf->signature_key, leaf->encryption_key});
    }
  }
  return members;
}

}  // namespace

Status retire(GroupData& g) {
  // Placeholder: no key is ever taken from an inactive group's secret tree.
  auto idle = schedule::SecretTree::create(schedule::zero_secret().view(), 1);
  if (!idle.ok()) return idle.error();
  // The members are captured before the tree is cleared, since afterwards list_members reads them
  // from here.
  g.members_at_removal = members_of(g.tree);
  g.status = GroupStatus::inactive;
  // The context is cut down to the group id and epoch, all that an inactive group keeps.
  GroupContext kept;
  kept.group_id = std::move(g.context.group_id);
  kept.epoch = g.context.epoch;
  g.context = std::move(kept);
  g.tree = treekem::PublicTree{};
  g.own_leaf = tree::LeafIndex{};
  g.path_keys = treekem::PathKeys{};
  g.keys = EpochKeys{};
  g.resumption_psks.clear();
  g.interim_transcript_hash.clear();
  g.secret_tree = std::move(*idle);
  g.proposals.clear();
  g.pending_commit.reset();
  return {};
}

Result<std::optional<Group>> load_group(const Store& store, BytesView group_id) {
  auto read = read_group(store, group_id);
  if (!read.ok()) return read.error();
  // An absent group is a success with an empty optional; only a failed read is an error.
  if (!read->has_value()) return std::optional<Group>{};
  return std::optional<Group>{Group(std::move(**read))};
}

std::vector<LeafMember> list_members(const Group& group) {
  const GroupData& g = data_of(group);
  // An inactive group has an empty tree, so its member list comes from members_at_removal.
  return g.status == GroupStatus::inactive ? g.members_at_removal : members_of(g.tree);
}

namespace {

Result<std::optional<MessageGroup>> load_for_messages(const Store& store, BytesView group_id, KnownTree* known) {
  auto read = read_group_for_messages(store, group_id, known);
  if (!read.ok()) return read.error();
  if (!read->has_value()) return std::optional<MessageGroup>{};
  return std::optional<MessageGroup>{MessageGroup(std::move(**read))};
}

MemberView view_of(tree::LeafIndex index, const Credential& credential, BytesView signature_key) {
  const auto* basic = std::get_if<BasicCredential>(&credential.content);
  // Only a BasicCredential yields an identity; any other credential type gives an empty view.
  return MemberView{index, credential.type(), basic ? BytesView(basic->identity) : BytesView{}, signature_key};
}

std::vector<MemberView> views_of(const std::vector<LeafMember>& listed) {
  std::vector<MemberView> members;
  members.reserve(listed.size());
  for (const LeafMember& m : listed) members.push_back(view_of(m.leaf_index, m.credential, m.signature_key));
  return members;
}

}  // namespace

std::vector<MemberView> list_member_views(const Group& group) {
  const GroupData& g = data_of(group);
  if (g.status == GroupStatus::inactive) return views_of(g.members_at_removal);
  std::vector<MemberView> members;
  members.reserve(g.tree.member_count());
  for (std::uint32_t i = 0; i < g.tree.leaf_count(); ++i) {
    const tree::LeafIndex index{i};
    if (const LeafNode* leaf = g.tree.leaf(index))
      members.push_back(view_of(index, leaf->credential, leaf->signature_key));
  }
  return members;
}

Result<std::optional<MessageGroup>> load_group_for_messages(const Store& store, BytesView group_id) {
  return load_for_messages(store, group_id, nullptr);
}

Result<std::optional<MessageGroup>> load_group_for_messages(const Store& store, BytesView group_id, KnownTree& known) {
  return load_for_messages(store, group_id, &known);
}

// Compared by address: only the very KnownTree passed at load counts.
bool uses_known_tree(const MessageGroup& group, const KnownTree& known) { return data_of(group).known == &known; }

std::vector<MemberView> list_member_views(const MessageGroup& group) {
  const MessageGroupData& g = data_of(group);
  if (g.status == GroupStatus::inactive) return views_of(g.members_at_removal);
  std::vector<MemberView> members;
  const auto add = [&members](const treekem::RecordLeaf& leaf) {
    members.push_back(MemberView{leaf.index, leaf.credential_type, leaf.identity, leaf.signature_key});
  };
  if (g.known != nullptr) {
    const BytesView record = g.record->public_bytes();
    members.reserve(g.known->places().size());
    for (const LeafPlace& place : g.known->places()) {
      // The places were found in this very text's bytes: each lies in them.
      if (auto leaf = KnownTree::leaf_in(record, 0, place)) add(*leaf);
    }
    return members;
  }
  members.reserve(g.leaves.size());
  for (const treekem::RecordLeaf& leaf : g.leaves) add(leaf);
  return members;
}

std::uint64_t current_epoch(const Group& group) { return data_of(group).context.epoch; }
std::uint64_t current_epoch(const MessageGroup& group) { return data_of(group).context.epoch; }
BytesView read_group_id(const Group& group) { return data_of(group).context.group_id; }
BytesView read_group_id(const MessageGroup& group) { return data_of(group).context.group_id; }
bool is_active(const Group& group) { return data_of(group).status == GroupStatus::operational; }
bool is_active(const MessageGroup& group) { return data_of(group).status == GroupStatus::operational; }
// After retire, the keys are reset, so an inactive group has no epoch authenticator left to give.
BytesView epoch_authenticator(const Group& group) { return data_of(group).keys.epoch_authenticator.view(); }
// The data is used by the next encrypt_application_message only, which then clears it.
void set_authenticated_data(Group& group, Bytes data) { data_of(group).authenticated_data = std::move(data); }
void set_authenticated_data(MessageGroup& group, Bytes data) { data_of(group).authenticated_data = std::move(data); }

}  // namespace mls::group
