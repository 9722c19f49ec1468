// Loading a group from its records: the whole group for commits, the lighter
// load for application messages, records of earlier versions, and the tree
// hashes that the tree record keeps.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mls/codec/codec.h"
#include "group_test_support.h"
#include "mls/treekem/tree_record.h"

namespace mls::group {
namespace {

using testing::Device;
using testing::ThreeMembers;

enum class Record : std::uint8_t { meta = 1, tree = 2, context = 3, keys = 4, private_keys = 5, secret_tree = 6 };

Bytes key_of(Record kind) {
  Bytes key{'G', static_cast<std::uint8_t>(kind)};
  const Bytes& id = testing::group_id();
  key.insert(key.end(), id.begin(), id.end());
  return key;
}

Bytes record_of(const Store& store, Record kind) {
  const Secret* value = store.get(key_of(kind));
  EXPECT_NE(value, nullptr);
  return value ? value->reveal() : Bytes{};
}

Group full_load(const Store& store) {
  auto loaded = load_group(store, testing::group_id());
  EXPECT_TRUE(loaded.ok() && loaded->has_value()) << (loaded.ok() ? "absent" : loaded.error().description());
  return std::move(**loaded);
}

MessageGroup message_load(const Store& store) {
  auto loaded = load_group_for_messages(store, testing::group_id());
  EXPECT_TRUE(loaded.ok() && loaded->has_value()) << (loaded.ok() ? "absent" : loaded.error().description());
  return std::move(**loaded);
}

// A proposal of `sender`'s as a PrivateMessage of its epoch.
MLSMessage proposal_from(Device& sender, Proposal proposal) {
  GroupData& g = sender.data();
  FramedContent content{g.context.group_id, g.context.epoch, Sender::member(g.own_leaf), to_bytes("room"),
                        std::move(proposal)};
  auto signed_content = framing::sign_content(WireFormat::mls_private_message, std::move(content), g.context,
                                              sender.keys.private_key.view());
  EXPECT_TRUE(signed_content.ok());
  auto message = framing::protect_private(*signed_content, g.secret_tree, g.keys.sender_data_secret.view());
  EXPECT_TRUE(message.ok());
  return MLSMessage{kProtocolVersionMls10, std::move(*message)};
}

std::string kind_of(const ReceivedMessage& received) {
  return std::visit(
      [](const auto& content) -> std::string {
        using T = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<T, ApplicationMessage>) {
          return "application " + std::string(content.data.begin(), content.data.end());
        } else if constexpr (std::is_same_v<T, ReceivedProposal>) {
          return "proposal";
        } else {
          return "commit";
        }
      },
      received.content);
}

void expect_same_members(const std::vector<LeafMember>& whole, const std::vector<MemberView>& views) {
  ASSERT_EQ(whole.size(), views.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    EXPECT_EQ(views[i].leaf_index, whole[i].leaf_index);
    EXPECT_EQ(views[i].credential_type, whole[i].credential.type());
    EXPECT_TRUE(equal(*basic_identity(views[i]), *basic_identity(whole[i].credential)));
    EXPECT_TRUE(equal(views[i].signature_key, whole[i].signature_key));
  }
}

// Bob receives each message once through the whole group and once through
// the lighter load, each from his saved store: the outcome, what he learns
// and what he saves must be the same.
TEST(MessageLoad, ReceivesAsTheWholeGroupDoes) {
  ThreeMembers fx;
  struct Case {
    std::string name;
    bool received;
    std::function<MLSMessage()> make;
  };
  const std::vector<Case> cases{
      {"application", true,
       [&] {
         set_authenticated_data(*fx.alice.group, to_bytes("room"));
         return *encrypt_application_message(*fx.alice.group, fx.alice.store, fx.alice.signer(), to_bytes("hi"));
       }},
      {"proposal", true, [&] { return proposal_from(fx.alice, Proposal{RemoveProposal{fx.carol.leaf()}}); }},
      {"commit", true,
       [&] {
         Store scratch = fx.alice.store.clone();  // her own group stays without a pending commit
         Group alice = full_load(scratch);
         auto output = commit_remove_members(alice, fx.alice.signer(), {fx.carol.leaf()});
         EXPECT_TRUE(output.ok());
         return output->commit;
       }},
      {"commit removing its own committer", false,
       [&] { return testing::forge_commit(fx.alice, {Proposal{RemoveProposal{fx.alice.leaf()}}}, true); }},
      {"own message", false,
       [&] {
         Store scratch = fx.bob.store.clone();
         return *encrypt_application_message(*fx.bob.group, scratch, fx.bob.signer(), to_bytes("me"));
       }},
      {"damaged", false,
       [&] {
         MLSMessage message = *encrypt_application_message(*fx.alice.group, fx.alice.store, fx.alice.signer(), {});
         std::get<PrivateMessage>(message.content).ciphertext.back() ^= 1;
         return message;
       }},
  };
  for (const auto& [name, received, make] : cases) {
    SCOPED_TRACE(name);
    const MLSMessage message = make();
    Store whole_store = fx.bob.store.clone();
    Store light_store = fx.bob.store.clone();
    Group whole = full_load(whole_store);
    MessageGroup light = message_load(light_store);
    auto by_whole = receive_message(whole, whole_store, message);
    auto by_light = receive_message(light, light_store, message);
    EXPECT_EQ(by_whole.ok(), received);
    ASSERT_EQ(by_light.ok(), by_whole.ok()) << (by_whole.ok() ? by_light.error() : by_whole.error());
    if (!received) continue;
    EXPECT_EQ(kind_of(*by_light), kind_of(*by_whole));
    EXPECT_EQ(by_light->sender_credential, by_whole->sender_credential);
    EXPECT_EQ(by_light->authenticated_data, by_whole->authenticated_data);
    EXPECT_EQ(record_of(light_store, Record::secret_tree), record_of(whole_store, Record::secret_tree));
    if (const auto* staged = std::get_if<ValidatedCommit>(&by_light->content)) {
      // Staged from the whole group read for it, it applies to a Group.
      Group target = full_load(light_store);
      ASSERT_TRUE(apply_received_commit(target, light_store, *staged).ok());
      ASSERT_TRUE(apply_received_commit(whole, whole_store, std::get<ValidatedCommit>(by_whole->content)).ok());
      EXPECT_TRUE(equal(epoch_authenticator(target), epoch_authenticator(whole)));
    }
  }
}

TEST(MessageLoad, SendsAndListsMembersAsTheWholeGroupDoes) {
  ThreeMembers fx;
  Store whole_store = fx.bob.store.clone();
  Store light_store = fx.bob.store.clone();
  Group whole = full_load(whole_store);
  MessageGroup light = message_load(light_store);
  EXPECT_EQ(current_epoch(light), current_epoch(whole));
  EXPECT_TRUE(equal(read_group_id(light), read_group_id(whole)));
  EXPECT_TRUE(is_active(light));
  expect_same_members(list_members(whole), list_member_views(light));

  set_authenticated_data(light, to_bytes("room"));
  auto sent = encrypt_application_message(light, light_store, fx.bob.signer(), to_bytes("from the light load"));
  ASSERT_TRUE(sent.ok()) << sent.error();
  ASSERT_TRUE(encrypt_application_message(whole, whole_store, fx.bob.signer(), to_bytes("x")).ok());
  EXPECT_EQ(record_of(light_store, Record::secret_tree), record_of(whole_store, Record::secret_tree));
  auto read = receive_message(*fx.alice.group, fx.alice.store, *sent);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(kind_of(*read), "application from the light load");
  EXPECT_EQ(read->authenticated_data, to_bytes("room"));
}

TEST(MessageLoad, ARemovedDevicesGroupListsItsMembersAndSendsNothing) {
  ThreeMembers fx;
  auto removal = commit_remove_members(*fx.alice.group, fx.alice.signer(), {fx.carol.leaf()});
  ASSERT_TRUE(removal.ok());
  ASSERT_TRUE(fx.carol.follow(removal->commit).ok());
  MessageGroup light = message_load(fx.carol.store);
  EXPECT_FALSE(is_active(light));
  expect_same_members(list_members(full_load(fx.carol.store)), list_member_views(light));
  EXPECT_FALSE(encrypt_application_message(light, fx.carol.store, fx.carol.signer(), to_bytes("x")).ok());
}

// A damaged record fails the loads that read it: the lighter load reads
// every record but the path keys, which it only requires to be there.
TEST(MessageLoad, DamagedRecordsFailTheLoadsThatReadThem) {
  ThreeMembers fx;
  for (Record kind : {Record::meta, Record::tree, Record::context, Record::keys, Record::private_keys,
                      Record::secret_tree}) {
    SCOPED_TRACE("record " + std::to_string(static_cast<int>(kind)));
    const Bytes saved = record_of(fx.bob.store, kind);
    Store store = fx.bob.store.clone();
    store.put(key_of(kind), BytesView(saved).first(saved.size() - 1));
    EXPECT_FALSE(load_group(store, testing::group_id()).ok());
    EXPECT_EQ(load_group_for_messages(store, testing::group_id()).ok(), kind == Record::private_keys);
    store.erase(key_of(kind));
    auto absent = load_group_for_messages(store, testing::group_id());
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->has_value());
  }
}

// Records written before the tree kept its hashes and the path keys their
// public keys: both loads read them, and the group goes on from them.
TEST(Records, TreeAndPathKeyRecordsOfTheFirstFormStillLoad) {
  ThreeMembers fx;
  Store& store = fx.bob.store;
  store.put(key_of(Record::tree), fx.bob.data().tree.encode());
  const Bytes keys = record_of(store, Record::private_keys);
  ASSERT_EQ(keys[0], 2);
  codec::Writer first;  // version 1: node and private key only
  first.u8(1);
  first.varint(fx.bob.data().path_keys.size());
  for (const auto& [node, pair] : fx.bob.data().path_keys.entries()) {
    first.u32(node.value);
    first.raw(pair.private_key.view());
  }
  store.put(key_of(Record::private_keys), first.take());

  Group whole = full_load(store);
  EXPECT_TRUE(equal(epoch_authenticator(whole), epoch_authenticator(*fx.bob.group)));
  expect_same_members(list_members(whole), list_member_views(message_load(store)));
  fx.bob.group = std::move(whole);
  auto removal = commit_remove_members(*fx.alice.group, fx.alice.signer(), {fx.carol.leaf()});
  ASSERT_TRUE(removal.ok());
  ASSERT_TRUE(apply_own_commit(*fx.alice.group, fx.alice.store).ok());
  ASSERT_TRUE(fx.bob.follow(removal->commit).ok());
  EXPECT_TRUE(equal(epoch_authenticator(*fx.bob.group), epoch_authenticator(*fx.alice.group)));
}

// A cached tree hash is taken as it is. Damaged at the root it disagrees
// with the saved GroupContext and the whole group is refused; damaged below,
// it only makes this device's next epoch differ from the group's, so the
// commits between it and the others are refused both ways. Messages of the
// current epoch never read it.
TEST(Records, ADamagedCachedTreeHashIsRefusedOrOnlyCutsThisDeviceOff) {
  // 2^k + 1 members fill a tree of 2^(k+1) leaves, whose record keeps the
  // hashes of exactly three nodes, in this order: the left half's top, the
  // root and the right half's top, over the last member alone.
  constexpr std::uint32_t k = treekem::kTreeHashCacheLevel;
  const auto grown = [] {
    auto fx = std::make_unique<ThreeMembers>();
    std::vector<KeyPackage> more;
    for (std::uint32_t i = 3; i <= (1u << k); ++i) more.push_back(Device("member " + std::to_string(i)).key_package());
    auto output = commit_add_members(*fx->alice.group, fx->alice.signer(), more);
    EXPECT_TRUE(output.ok());
    EXPECT_TRUE(apply_own_commit(*fx->alice.group, fx->alice.store).ok());
    EXPECT_TRUE(fx->bob.follow(output->commit).ok());
    EXPECT_EQ(fx->bob.data().tree.leaf_count(), 2u << k);
    return fx;
  };
  const auto damaged = [](const Store& store, std::size_t position) {
    Bytes record = record_of(store, Record::tree);
    EXPECT_EQ(treekem::nodes_at_or_above(2u << k, k), 3u);
    record[record.size() - (3 - position) * crypto::kHashSize] ^= 1;
    return record;
  };
  constexpr std::size_t kRoot = 1;
  constexpr std::size_t kRightHalf = 2;

  {
    SCOPED_TRACE("root");
    auto fx = grown();
    Store store = fx->bob.store.clone();
    store.put(key_of(Record::tree), damaged(store, kRoot));
    EXPECT_FALSE(load_group(store, testing::group_id()).ok());
    MessageGroup light = message_load(store);
    EXPECT_TRUE(encrypt_application_message(light, store, fx->bob.signer(), to_bytes("x")).ok());
  }
  {
    SCOPED_TRACE("below the root, this device commits");
    auto fx = grown();
    fx->bob.store.put(key_of(Record::tree), damaged(fx->bob.store, kRightHalf));
    fx->bob.group = full_load(fx->bob.store);
    auto removal = commit_remove_members(*fx->bob.group, fx->bob.signer(), {fx->carol.leaf()});
    ASSERT_TRUE(removal.ok());
    EXPECT_FALSE(fx->alice.follow(removal->commit).ok());
  }
  {
    SCOPED_TRACE("below the root, another member commits");
    auto fx = grown();
    fx->bob.store.put(key_of(Record::tree), damaged(fx->bob.store, kRightHalf));
    fx->bob.group = full_load(fx->bob.store);
    auto removal = commit_remove_members(*fx->alice.group, fx->alice.signer(), {fx->carol.leaf()});
    ASSERT_TRUE(removal.ok());
    EXPECT_FALSE(fx->bob.follow(removal->commit).ok());
  }
}

}  // namespace
}  // namespace mls::group
