#include "mls/group/group.h"

#include "mls/group/group_data.h"
#include "mls/group/records.h"

namespace mls::group {

Group::Group(std::unique_ptr<GroupData> data) : data_(std::move(data)) {}
Group::Group(Group&&) noexcept = default;
Group& Group::operator=(Group&&) noexcept = default;
Group::~Group() = default;

std::unique_ptr<GroupData> GroupData::clone_saved() const {
  auto copy = std::make_unique<GroupData>(secret_tree);
  copy->settings = settings;
  copy->status = status;
  copy->context = context;
  copy->tree = tree;
  copy->own_leaf = own_leaf;
  copy->path_keys = path_keys;
  copy->keys = keys;
  copy->resumption_psks = resumption_psks;
  copy->interim_transcript_hash = interim_transcript_hash;
  return copy;
}

Result<std::optional<Group>> load_group(const Store& store, BytesView group_id) {
  auto read = read_group(store, group_id);
  if (!read.ok()) return read.error();
  if (!read->has_value()) return std::optional<Group>{};
  return std::optional<Group>{Group(std::move(**read))};
}

std::vector<LeafMember> list_members(const Group& group) {
  const auto& tree = group.data().tree;
  std::vector<LeafMember> members;
  members.reserve(tree.member_count());
  for (std::uint32_t i = 0; i < tree.leaf_count(); ++i) {
    if (const LeafNode* leaf = tree.leaf(i)) {
      members.push_back(LeafMember{i, leaf->credential, leaf->signature_key, leaf->encryption_key});
    }
  }
  return members;
}

std::uint64_t current_epoch(const Group& group) { return group.data().context.epoch; }
BytesView read_group_id(const Group& group) { return group.data().context.group_id; }
bool is_active(const Group& group) { return group.data().status == GroupStatus::operational; }
BytesView epoch_authenticator(const Group& group) { return group.data().keys.epoch_authenticator.view(); }
void set_authenticated_data(Group& group, Bytes data) { group.data().authenticated_data = std::move(data); }

}  // namespace mls::group
