// The official passive-client vectors: join from the Welcome, then follow
// every commit (with the proposals it references) and match each epoch
// authenticator. Run with the library-only policy that accepts PublicMessage
// handshakes and keeps proposals for commits by reference.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "mls/crypto/suite.h"
#include "at_time.h"
#include "mls/group/group.h"
#include "group_data.h"
#include "mls/group/settings.h"
#include "welcome_open.h"
#include "mls/keypackage/held_key_package.h"
#include "mls/keypackage/key_package_ref.h"
#include "mls/messages/mls_message.h"
#include "mls/schedule/key_schedule.h"
#include "mls/schedule/transcript_hash.h"
#include "mls/testing/fixture_reason.h"
#include "mls/testing/vectors.h"

namespace mls::group {
namespace {

using mls::testing::hex;

// Decodes the hex of a JSON value as an MLSMessage and moves out its content only when that
// content holds a T. A valid message of any other wire format fails with unexpected_wire_format
// rather than being converted.
template <class T>
Result<T> message_of(const nlohmann::json& value) {
  auto msg = decode_mls_message(hex(value));
  if (!msg.ok()) return msg.error();
  auto* body = std::get_if<T>(&msg->content);
  if (body == nullptr) return fail(mls::testing::FixtureReason::unexpected_wire_format);
  return std::move(*body);
}

// Starts from the defaults at time zero, then turns on the two switches that only conformance
// tests use.
Settings conformance_settings(const nlohmann::json& entry) {
  Settings settings = default_settings(0);
  settings.accept_public_handshake = true;
  settings.keep_proposals = true;
  // Some commits inject the resumption PSK of the epoch before theirs.
  settings.resumption_psk_epochs = 2;
  std::map<Bytes, Bytes> psks;
  // The map is captured by value in the callback, so the settings outlive `entry`. A repeated
  // psk_id keeps the last psk listed, and an id absent from the entry yields nullopt.
  for (const auto& psk : entry.at("external_psks")) psks[hex(psk.at("psk_id"))] = hex(psk.at("psk"));
  settings.external_psk = [psks](BytesView id) -> std::optional<Secret> {
    auto found = psks.find(Bytes(id.begin(), id.end()));
    if (found == psks.end()) return std::nullopt;
    return Secret(found->second);
  };
  return settings;
}

// Runs one entry; the first failure ends it with its description.
std::optional<std::string> run_passive_client(const nlohmann::json& entry) {
  // Prefixes a description with where it arose, as in "epoch 2: commit: " followed by the error's
  // text.
  const auto failure = [](const std::string& where, const Error& error) { return where + error.description(); };
  // An entry of any other suite returns a string, so the test counts it as a failure rather than
  // skipping it.
  if (entry.at("cipher_suite").get<int>() != 0x0001) return "other cipher suite";
  Store store;
  auto kp = message_of<KeyPackage>(entry.at("key_package"));
  if (!kp.ok()) return failure("", kp.error());
  // KeyPackages of the vectors were made long ago; their lifetimes give the
  // time at which the vectors' Add proposals are valid.
  const std::uint64_t now = kp->leaf_node.lifetime.not_before;
  // The KeyPackage is held with the vector's private keys and last_resort false, so
  // join_from_welcome can find it by reference and then deletes it.
  const Status kept =
      keypackage::keep_key_package(store, keypackage::HeldKeyPackage{*kp, Secret(hex(entry.at("init_priv"))),
                                                                     Secret(hex(entry.at("encryption_priv"))), false});
  if (!kept.ok()) return failure("", kept.error());
  auto welcome = message_of<Welcome>(entry.at("welcome"));
  if (!welcome.ok()) return failure("", welcome.error());
  // Left empty when the entry has no tree, and join_from_welcome then reads the GroupInfo's
  // ratchet_tree extension.
  std::optional<RatchetTree> tree;
  if (!entry.at("ratchet_tree").is_null()) {
    auto decoded = decode_ratchet_tree(hex(entry.at("ratchet_tree")));
    if (!decoded.ok()) return failure("", decoded.error());
    tree = std::move(*decoded);
  }
  const Settings settings = conformance_settings(entry);
  auto group = join_from_welcome(store, settings, *welcome, tree);
  if (!group.ok()) return failure("", group.error());
  if (!equal(epoch_authenticator(*group), hex(entry.at("initial_epoch_authenticator")))) {
    return "initial epoch authenticator differs";
  }

  const auto& epochs = entry.at("epochs");
  for (std::size_t e = 0; e < epochs.size(); ++e) {
    const std::string where = "epoch " + std::to_string(e) + ": ";
    const auto& epoch = epochs[e];
    // Each epoch's proposals are received before its commit, so that a commit by reference finds
    // them kept. Each must come back as a ReceivedProposal.
    for (const auto& proposal : epoch.at("proposals")) {
      auto msg = decode_mls_message(hex(proposal));
      if (!msg.ok()) return failure(where + "proposal: ", msg.error());
      auto received = receive_message_at(*group, store, *msg, now);
      if (!received.ok()) return failure(where + "proposal: ", received.error());
      if (!std::holds_alternative<ReceivedProposal>(received->content)) return where + "not a proposal";
    }
    auto msg = decode_mls_message(hex(epoch.at("commit")));
    if (!msg.ok()) return failure(where + "commit: ", msg.error());
    auto received = receive_message_at(*group, store, *msg, now);
    if (!received.ok()) return failure(where + "commit: ", received.error());
    const auto* commit = std::get_if<ValidatedCommit>(&received->content);
    if (commit == nullptr) return where + "not a commit";
    // The commit changes the group only here, after it was staged by receive_message_at.
    const Status applied = apply_received_commit(*group, store, *commit);
    if (!applied.ok()) return failure(where + "commit: ", applied.error());
    if (!equal(epoch_authenticator(*group), hex(epoch.at("epoch_authenticator")))) {
      return where + "epoch authenticator differs";
    }
    // The next epoch continues from what was saved; external PSKs are not.
    auto loaded = load_group(store, read_group_id(*group));
    if (!loaded.ok() || !loaded->has_value()) return where + "group not saved";
    if (!equal(epoch_authenticator(**loaded), epoch_authenticator(*group))) return where + "saved state differs";
    *group = std::move(**loaded);
    data_of(*group).settings.external_psk = settings.external_psk;
  }
  // Nullopt: the join and every epoch matched their authenticators.
  return std::nullopt;
}

// welcome.json: the GroupSecrets addressed to the KeyPackage open with its
// init key, the GroupInfo they unlock is signed by `signer_pub`, and its
// confirmation tag follows from the joiner secret.
TEST(WelcomeVectors, GroupInfoOpensVerifiesAndConfirms) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "welcome.json");
  ASSERT_FALSE(vectors.empty());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    const auto& v = vectors[i];
    auto kp = message_of<KeyPackage>(v.at("key_package"));
    auto welcome = message_of<Welcome>(v.at("welcome"));
    ASSERT_TRUE(kp.ok() && welcome.ok());
    // The reference picks out the Welcome entry addressed to this KeyPackage. With no break in the
    // loop, the last match is the one used.
    const Bytes ref = keypackage::key_package_ref(*kp);
    const EncryptedGroupSecrets* entry = nullptr;
    for (const auto& secrets : welcome->secrets) {
      if (equal(secrets.new_member, ref)) entry = &secrets;
    }
    ASSERT_NE(entry, nullptr);
    // Only the GroupInfo and GroupSecrets are opened here, with the vector's init key, without
    // joining any group.
    auto opened = open_welcome(*welcome, *entry, hex(v.at("init_priv")), default_settings(0));
    ASSERT_TRUE(opened.ok()) << opened.error();
    const GroupInfo& info = opened->group_info;
    EXPECT_TRUE(crypto::verify_with_label(hex(v.at("signer_pub")), "GroupInfoTBS", group_info_tbs(info),
                                          info.signature));
    // The joiner secret and the PSK secret from opening give the epoch's confirmation key, and the
    // tag is checked with it.
    const auto secrets = schedule::derive_epoch_from_joiner(opened->group_secrets.joiner_secret.view(),
                                                            opened->psk_secret.view(), info.group_context);
    EXPECT_TRUE(schedule::verify_confirmation_tag(secrets.confirmation_key.view(),
                                                  info.group_context.confirmed_transcript_hash, info.confirmation_tag));
    // A wrong init key opens nothing.
    EXPECT_FALSE(open_welcome(*welcome, *entry, Bytes(32, 7), default_settings(0)).ok());
  }
}

// Parameterised by the name of a vector file.
class PassiveClient : public ::testing::TestWithParam<const char*> {};

TEST_P(PassiveClient, EveryEntryFollowsEveryEpoch) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, GetParam());
  ASSERT_FALSE(vectors.empty());
  std::size_t passed = 0;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const auto failure = run_passive_client(vectors[i]);
    // gtest builds the streamed message only when the expectation fails, so *failure is read only
    // when it holds a string.
    EXPECT_FALSE(failure) << "entry " << i << ": " << *failure;
    passed += failure ? 0 : 1;
  }
  // The pass count goes both into the test report's properties and to standard output.
  RecordProperty("passed", std::to_string(passed) + "/" + std::to_string(vectors.size()));
  std::cout << GetParam() << ": " << passed << "/" << vectors.size() << " entries passed\n";
}

// Each file becomes one instance of the test, and each runs every entry in its file.
INSTANTIATE_TEST_SUITE_P(Vectors, PassiveClient,
                         ::testing::Values("passive-client-welcome.json", "passive-client-handling-commit.json",
                                           "passive-client-random.json"));

}  // namespace
}  // namespace mls::group
