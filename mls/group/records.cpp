#include "records.h"

#include <algorithm>
#include <array>

#include "mls/codec/codec.h"
#include "mls/common/reasons.h"
#include "mls/schedule/key_schedule.h"
#include "mls/schedule/secret_tree_codec.h"

namespace mls::group {

namespace {

// Version 2 added the resumption PSKs (a setting in the meta record, a list
// in the keys record); version 1 records are still read, as keeping none.
constexpr std::uint8_t kVersion = 2;
// A group this device was removed from is saved as a meta record of this
// version alone: status, epoch and the members' leaf indices and credentials,
// which is all a later request can use. Inactive groups saved in the full
// six records by earlier versions still load, and are retired on loading.
constexpr std::uint8_t kInactiveVersion = 3;

enum class Record : std::uint8_t { meta = 1, tree = 2, context = 3, keys = 4, private_keys = 5, secret_tree = 6 };
constexpr std::array kRecords{Record::meta, Record::tree, Record::context, Record::keys, Record::private_keys,
                              Record::secret_tree};

Bytes record_key(Record kind, BytesView group_id) {
  Bytes key(2 + group_id.size());
  key[0] = 'G';
  key[1] = static_cast<std::uint8_t>(kind);
  std::copy(group_id.begin(), group_id.end(), key.begin() + 2);
  return key;
}

void write_secret(codec::Writer& w, const Secret& secret) { w.opaque(secret.view()); }

bool read_secret(codec::Reader& r, Secret& secret) {
  BytesView view;
  if (!r.opaque(view)) return false;
  secret = Secret(view);
  return true;
}

Secret encode_meta(const GroupData& g) {
  codec::Writer w;
  w.u8(kVersion);
  w.u8(static_cast<std::uint8_t>(g.status));
  w.u32(g.own_leaf.value);
  const Settings& s = g.settings;
  w.u8(s.accept_public_handshake ? 1 : 0);
  w.u8(s.keep_proposals ? 1 : 0);
  w.u8(s.ratchet_tree_extension ? 1 : 0);
  w.u32(s.padding);
  w.u32(s.out_of_order_tolerance);
  w.u32(s.maximum_forward_distance);
  w.u32(s.resumption_psk_epochs);
  return Secret(w.take());
}

bool decode_meta(BytesView data, GroupCore& g, std::uint8_t& version) {
  codec::Reader r(data);
  std::uint8_t status = 0, public_handshake = 0, keep = 0, tree_ext = 0;
  Settings& s = g.settings;
  if (!(r.u8(version) && (version == 1 || version == kVersion) && r.u8(status) && r.u32(g.own_leaf.value) &&
        r.u8(public_handshake) && r.u8(keep) && r.u8(tree_ext) && r.u32(s.padding) &&
        r.u32(s.out_of_order_tolerance) && r.u32(s.maximum_forward_distance) &&
        (version == 1 || r.u32(s.resumption_psk_epochs)) && r.finished())) {
    return false;
  }
  if ((status != 1 && status != 2) || public_handshake > 1 || keep > 1 || tree_ext > 1) {
    return false;
  }
  g.status = static_cast<GroupStatus>(status);
  s.accept_public_handshake = public_handshake == 1;
  s.keep_proposals = keep == 1;
  s.ratchet_tree_extension = tree_ext == 1;
  return true;
}

bool is_inactive_record(BytesView meta) { return !meta.empty() && meta[0] == kInactiveVersion; }

Bytes encode_inactive(const GroupData& g) {
  codec::Writer w;
  w.u8(kInactiveVersion);
  w.u8(static_cast<std::uint8_t>(GroupStatus::inactive));
  w.u64(g.context.epoch);
  w.vector([&g](codec::Writer& list) {
    for (const LeafMember& m : g.members_at_removal) {
      list.u32(m.leaf_index.value);
      write(list, m.credential);
    }
  });
  return w.take();
}

template <class Data>
Result<std::unique_ptr<Data>> decode_inactive(BytesView data, BytesView group_id) {
  codec::Reader r(data);
  std::uint8_t version = 0, status = 0;
  std::uint64_t epoch = 0;
  std::vector<LeafMember> members;
  const bool decoded =
      r.u8(version) && version == kInactiveVersion && r.u8(status) &&
      status == static_cast<std::uint8_t>(GroupStatus::inactive) && r.u64(epoch) &&
      codec::read_elements(r, sizeof(LeafMember), SIZE_MAX, [&members](codec::Reader& list) {
        LeafMember m;
        if (!list.u32(m.leaf_index.value) || !read(list, m.credential)) return false;
        // In leaf order, each leaf once.
        if (!members.empty() && m.leaf_index <= members.back().leaf_index) return false;
        members.push_back(std::move(m));
        return true;
      }) &&
      r.finished();
  if (!decoded) return fail(RecordReason::malformed_group);
  auto idle = schedule::SecretTree::create(schedule::zero_secret().view(), 1);
  if (!idle.ok()) return idle.error();
  auto g = std::make_unique<Data>(std::move(*idle));
  g->status = GroupStatus::inactive;
  g->context.group_id = Bytes(group_id.begin(), group_id.end());
  g->context.epoch = epoch;
  g->members_at_removal = std::move(members);
  return g;
}

Secret encode_context(const GroupData& g) {
  codec::Writer w;
  write(w, g.context);
  w.opaque(g.interim_transcript_hash);
  return Secret(w.take());
}

bool decode_context(BytesView data, GroupCore& g) {
  codec::Reader r(data);
  return read(r, g.context) && r.opaque(g.interim_transcript_hash) && r.finished();
}

Secret encode_keys(const GroupData& g) {
  const EpochKeys& k = g.keys;
  codec::Writer w;
  for (const Secret* s : {&k.init_secret, &k.sender_data_secret, &k.membership_key, &k.exporter_secret,
                          &k.epoch_authenticator}) {
    write_secret(w, *s);
  }
  w.vector([&](codec::Writer& list) {
    for (const auto& psk : g.resumption_psks) {
      list.u64(psk.epoch);
      write_secret(list, psk.secret);
    }
  });
  return Secret(w.take());
}

bool decode_keys(BytesView data, GroupCore& g, std::uint8_t version) {
  EpochKeys& k = g.keys;
  codec::Reader r(data);
  for (Secret* s : {&k.init_secret, &k.sender_data_secret, &k.membership_key, &k.exporter_secret,
                    &k.epoch_authenticator}) {
    if (!read_secret(r, *s)) return false;
  }
  if (version == 1) return r.finished();
  const bool listed = codec::read_elements(r, sizeof(ResumptionPsk), SIZE_MAX, [&g](codec::Reader& list) {
    ResumptionPsk psk;
    if (!list.u64(psk.epoch) || !read_secret(list, psk.secret)) return false;
    g.resumption_psks.push_back(std::move(psk));
    return true;
  });
  return listed && r.finished();
}

// Oldest first, no more than the settings keep, none after the current epoch.
bool resumption_psks_consistent(const GroupCore& g) {
  if (g.resumption_psks.size() > g.settings.resumption_psk_epochs) return false;
  for (std::size_t i = 0; i < g.resumption_psks.size(); ++i) {
    const std::uint64_t epoch = g.resumption_psks[i].epoch;
    if (epoch > g.context.epoch || (i > 0 && epoch <= g.resumption_psks[i - 1].epoch)) return false;
  }
  return true;
}

using Found = std::array<BytesView, kRecords.size()>;

// All six records of a member's group, or none when one is missing. The
// tree record is public: read without a wiping buffer, which a tree of
// thousands of members would cost a zeroing and a wipe; with `tree_bytes`
// false only its presence is checked, and its place left empty.
std::optional<Found> find_records(const Store& store, BytesView group_id, bool tree_bytes = true) {
  Found found{};
  for (std::size_t i = 0; i < kRecords.size(); ++i) {
    const Bytes key = record_key(kRecords[i], group_id);
    if (kRecords[i] == Record::tree) {
      if (!tree_bytes) {
        if (!store.contains(key)) return std::nullopt;
        continue;
      }
      const auto tree = store.get_public(key);
      if (!tree) return std::nullopt;
      found[i] = *tree;
    } else {
      const Secret* value = store.get(key);
      if (value == nullptr) return std::nullopt;
      found[i] = value->view();
    }
  }
  return found;
}

BytesView record(const Found& found, Record kind) { return found[static_cast<std::size_t>(kind) - 1]; }

// A group that this device was removed from, saved in its own form: its meta
// record alone. Every other record beside it makes the group unclear.
template <class Data>
Result<std::optional<std::unique_ptr<Data>>> read_inactive(const Store& store, BytesView meta, BytesView group_id) {
  for (Record kind : kRecords) {
    if (kind != Record::meta && store.contains(record_key(kind, group_id))) {
      return fail(RecordReason::inconsistent);
    }
  }
  auto inactive = decode_inactive<Data>(meta, group_id);
  if (!inactive.ok()) return inactive.error();
  return std::optional<std::unique_ptr<Data>>{std::move(*inactive)};
}

bool decode_core(const Found& found, GroupCore& g) {
  std::uint8_t version = 0;
  return decode_meta(record(found, Record::meta), g, version) && decode_context(record(found, Record::context), g) &&
         decode_keys(record(found, Record::keys), g, version);
}

// The records must agree with each other and with the id they are filed under.
bool core_consistent(const GroupCore& g, BytesView group_id, std::uint32_t leaf_count, bool own_leaf_present) {
  const bool member = g.status == GroupStatus::operational;
  return equal(g.context.group_id, group_id) && g.secret_tree.leaf_count() == leaf_count &&
         (!member || own_leaf_present) && resumption_psks_consistent(g);
}

}  // namespace

bool group_exists(const Store& store, BytesView group_id) {
  const Secret* meta = store.get(record_key(Record::meta, group_id));
  if (meta != nullptr && is_inactive_record(meta->view())) return true;
  return find_records(store, group_id).has_value();
}

Result<std::optional<std::unique_ptr<GroupData>>> read_group(const Store& store, BytesView group_id) {
  const Secret* meta = store.get(record_key(Record::meta, group_id));
  if (meta != nullptr && is_inactive_record(meta->view())) return read_inactive<GroupData>(store, meta->view(), group_id);
  const auto found = find_records(store, group_id);
  if (!found) return std::optional<std::unique_ptr<GroupData>>{};

  auto secret_tree = schedule::decode_secret_tree(record(*found, Record::secret_tree));
  if (!secret_tree.ok()) return fail(RecordReason::malformed_secret_tree);
  auto tree = treekem::decode_tree_record(record(*found, Record::tree));
  if (!tree.ok()) return fail(RecordReason::malformed_tree);
  auto path_keys = treekem::decode_path_keys(record(*found, Record::private_keys));
  if (!path_keys.ok()) return fail(RecordReason::malformed_path_keys);

  auto g = std::make_unique<GroupData>(std::move(*secret_tree));
  g->tree = std::move(*tree);
  g->path_keys = std::move(*path_keys);
  if (!decode_core(*found, *g)) return fail(RecordReason::malformed_group);
  const bool member = g->status == GroupStatus::operational;
  if (!core_consistent(*g, group_id, g->tree.leaf_count(), g->tree.leaf(g->own_leaf) != nullptr)) {
    return fail(RecordReason::inconsistent);
  }
  // The root's hash comes from the cache when the record has one, so this
  // costs nothing then and refuses a cache damaged at the root; an older
  // record pays for hashing the tree here instead of in the next commit.
  if (member && !equal(g->tree.tree_hash(), g->context.tree_hash)) return fail(RecordReason::tree_hash_mismatch);
  if (!member) MLS_TRY(retire(*g));
  return std::optional<std::unique_ptr<GroupData>>{std::move(g)};
}

namespace {

// A tree record's leaves for a message load: `known`'s places when it holds
// the record's text, walked otherwise (and then remembered in `known`).
struct TreeLeaves {
  bool known = false;  // `known` stands for the leaves
  treekem::RecordLeaves walked;
};

Result<TreeLeaves> leaves_of(const Store::Value& tree, KnownTree* known) {
  const bool comparable = known != nullptr && tree.is_encoded();
  if (comparable && known->holds(tree.text())) return TreeLeaves{true, {}};
  const BytesView record = tree.public_bytes();
  auto leaves = treekem::read_record_leaves(record);
  if (!leaves.ok()) return fail(RecordReason::malformed_tree);
  if (comparable && known->remember(tree.text(), record, *leaves)) return TreeLeaves{true, {}};
  return TreeLeaves{false, std::move(*leaves)};
}

}  // namespace

Result<std::optional<std::unique_ptr<MessageGroupData>>> read_group_for_messages(const Store& store, BytesView group_id,
                                                                                 KnownTree* known) {
  using Loaded = std::optional<std::unique_ptr<MessageGroupData>>;
  const Secret* meta = store.get(record_key(Record::meta, group_id));
  if (meta != nullptr && is_inactive_record(meta->view())) {
    return read_inactive<MessageGroupData>(store, meta->view(), group_id);
  }
  const auto found = find_records(store, group_id, false);
  if (!found) return Loaded{};

  auto secret_tree = schedule::decode_secret_tree(record(*found, Record::secret_tree));
  if (!secret_tree.ok()) return fail(RecordReason::malformed_secret_tree);
  const Store::Value* tree = store.held(record_key(Record::tree, group_id));
  auto leaves = leaves_of(*tree, known);
  if (!leaves.ok()) return leaves.error();

  auto g = std::make_unique<MessageGroupData>(std::move(*secret_tree));
  if (!decode_core(*found, *g)) return fail(RecordReason::malformed_group);
  if (g->status != GroupStatus::operational) {
    // Saved in full by an earlier version though this device was removed:
    // the full load retires it.
    auto full = read_group(store, group_id);
    if (!full.ok()) return full.error();
    if (!full->has_value()) return Loaded{};
    return Loaded{std::make_unique<MessageGroupData>(std::move(static_cast<GroupCore&>(***full)))};
  }
  if (leaves->known) {
    g->known = known;
    g->record = tree;
    g->leaf_count = known->leaf_count();
  } else {
    g->leaf_count = leaves->walked.leaf_count;
    g->leaves = std::move(leaves->walked.leaves);
  }
  if (!core_consistent(*g, group_id, g->leaf_count, g->has_leaf(g->own_leaf))) {
    return fail(RecordReason::inconsistent);
  }
  return Loaded{std::move(g)};
}

void write_secret_tree(Store& store, const GroupCore& g) {
  if (g.status != GroupStatus::operational) return;  // an inactive group holds no message keys
  store.put(record_key(Record::secret_tree, g.context.group_id), schedule::encode_secret_tree(g.secret_tree));
}

void write_group(Store& store, const GroupData& g) {
  const BytesView id = g.context.group_id;
  if (g.status == GroupStatus::inactive) {
    store.put(record_key(Record::meta, id), encode_inactive(g));
    for (Record kind : kRecords) {
      if (kind != Record::meta) store.erase(record_key(kind, id));
    }
    return;
  }
  store.put(record_key(Record::meta, id), encode_meta(g));
  store.put(record_key(Record::tree, id), Secret(treekem::encode_tree_record(g.tree)));
  store.put(record_key(Record::context, id), encode_context(g));
  store.put(record_key(Record::keys, id), encode_keys(g));
  store.put(record_key(Record::private_keys, id), treekem::encode_path_keys(g.path_keys));
  store.put(record_key(Record::secret_tree, id), schedule::encode_secret_tree(g.secret_tree));
}

}  // namespace mls::group
