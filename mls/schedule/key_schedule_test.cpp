/*
 * Checks the key schedule against JSON vectors, chaining epochs by feeding each epoch's
 * init_secret into the next. For every epoch it checks the member entry, the joiner entries, the
 * external public key and one exporter output, and it also tests the exporter length bound.
 */
#include "mls/schedule/key_schedule.h"

#include <gtest/gtest.h>

#include <string>

#include "mls/testing/vectors.h"

namespace mls::schedule {
namespace {

using testing::hex;

Bytes bytes_of(const Secret& s) { return s.reveal(); }

// All eleven fields of EpochSecrets are compared with the vector.
void expect_epoch(const EpochSecrets& s, const nlohmann::json& e) {
  EXPECT_EQ(bytes_of(s.joiner_secret), hex(e["joiner_secret"]));
  EXPECT_EQ(bytes_of(s.welcome_secret), hex(e["welcome_secret"]));
  EXPECT_EQ(bytes_of(s.sender_data_secret), hex(e["sender_data_secret"]));
  EXPECT_EQ(bytes_of(s.encryption_secret), hex(e["encryption_secret"]));
  EXPECT_EQ(bytes_of(s.exporter_secret), hex(e["exporter_secret"]));
  EXPECT_EQ(bytes_of(s.external_secret), hex(e["external_secret"]));
  EXPECT_EQ(bytes_of(s.confirmation_key), hex(e["confirmation_key"]));
  EXPECT_EQ(bytes_of(s.membership_key), hex(e["membership_key"]));
  EXPECT_EQ(bytes_of(s.resumption_psk), hex(e["resumption_psk"]));
  EXPECT_EQ(bytes_of(s.epoch_authenticator), hex(e["epoch_authenticator"]));
  EXPECT_EQ(bytes_of(s.init_secret), hex(e["init_secret"]));
}

TEST(KeySchedule, MatchesVectorsAcrossEpochs) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "key-schedule.json");
  for (const auto& c : cases) {
    Bytes init_secret = hex(c["initial_init_secret"]);
    std::uint64_t epoch = 0;
    for (const auto& e : c["epochs"]) {
      SCOPED_TRACE("epoch " + std::to_string(epoch));
      GroupContext context;
      context.cipher_suite = c["cipher_suite"].get<std::uint16_t>();
      context.group_id = hex(c["group_id"]);
      context.epoch = epoch;
      context.tree_hash = hex(e["tree_hash"]);
      context.confirmed_transcript_hash = hex(e["confirmed_transcript_hash"]);
      // Fields not set above keep their defaults. Asserting the exact encoding catches any
      // mismatch before the derivations, and stopping here matters because later epochs depend on
      // this one.
      ASSERT_EQ(encode(context), hex(e["group_context"]));

      const Bytes commit_secret = hex(e["commit_secret"]);
      const Bytes psk_secret = hex(e["psk_secret"]);
      const EpochSecrets secrets = derive_epoch(init_secret, commit_secret, psk_secret, context);
      expect_epoch(secrets, e);

      // A joiner reaches the same epoch from the joiner secret alone.
      const Bytes joiner = hex(e["joiner_secret"]);
      EXPECT_EQ(bytes_of(derive_joiner_secret(init_secret, commit_secret, context)), joiner);
      EXPECT_EQ(bytes_of(derive_welcome_secret(joiner, psk_secret)), hex(e["welcome_secret"]));
      expect_epoch(derive_epoch_from_joiner(joiner, psk_secret, context), e);

      auto external = derive_external_key_pair(secrets.external_secret.view());
      ASSERT_TRUE(external.ok()) << external.error();
      EXPECT_EQ(external->public_key, hex(e["external_pub"]));

      const auto& x = e["exporter"];
      // The label is used as the text given, hex digits and all; the context is hex.
      auto exported = export_secret(secrets.exporter_secret.view(), x["label"].get<std::string>(),
                                    hex(x["context"]), x["length"].get<std::size_t>());
      ASSERT_TRUE(exported.ok());
      EXPECT_EQ(bytes_of(*exported), hex(x["secret"]));

      // The next epoch starts from this epoch's init_secret, so an early mismatch spreads to every
      // later epoch.
      init_secret = secrets.init_secret.reveal();
      ++epoch;
    }
  }
}

TEST(KeySchedule, ExporterLengthBound) {
  const Secret exporter = zero_secret();
  // The inclusive upper bound is accepted and yields exactly that many bytes, while one byte more
  // is refused.
  auto longest = export_secret(exporter.view(), "label", {}, kMaxExportLength);
  ASSERT_TRUE(longest.ok());
  EXPECT_EQ(longest->size(), kMaxExportLength);
  EXPECT_FALSE(export_secret(exporter.view(), "label", {}, kMaxExportLength + 1).ok());
}

}  // namespace
}  // namespace mls::schedule
