// Every structure in the official vectors decodes and re-encodes to the same
// bytes; the MLSMessage fields also carry the wire format their name promises.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mls/messages/framed_content.h"
#include "message_vector_fields.h"
#include "mls/messages/update_path.h"
#include "mls/testing/vectors.h"

namespace mls {
namespace {

using testing::round_trip;
using testing::RoundTrip;

void expect_round_trip(const std::string& label, const Bytes& data, const RoundTrip& codec) {
  SCOPED_TRACE(label);
  auto re_encoded = codec(data);
  ASSERT_TRUE(re_encoded.ok()) << re_encoded.error();
  EXPECT_EQ(to_hex(*re_encoded), to_hex(data));
}

TEST(MessagesVectors, EveryFieldRoundTrips) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  ASSERT_FALSE(vectors.empty());
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    for (const auto& field : testing::message_fields()) {
      expect_round_trip("entry " + std::to_string(i) + " " + field.name, testing::hex(vectors[i].at(field.name)),
                        field.codec);
    }
  }
}

TEST(MessagesVectors, MessagesCarryTheirWireFormat) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  struct Expectation {
    const char* name;
    WireFormat wire_format;
    std::optional<ContentType> content_type;  // for public messages
  };
  const Expectation expectations[] = {
      {"mls_welcome", WireFormat::mls_welcome, std::nullopt},
      {"mls_group_info", WireFormat::mls_group_info, std::nullopt},
      {"mls_key_package", WireFormat::mls_key_package, std::nullopt},
      {"public_message_application", WireFormat::mls_public_message, ContentType::application},
      {"public_message_proposal", WireFormat::mls_public_message, ContentType::proposal},
      {"public_message_commit", WireFormat::mls_public_message, ContentType::commit},
      {"private_message", WireFormat::mls_private_message, std::nullopt},
  };
  for (const auto& expected : expectations) {
    SCOPED_TRACE(expected.name);
    auto msg = decode_mls_message(testing::hex(vectors[0].at(expected.name)));
    ASSERT_TRUE(msg.ok());
    EXPECT_EQ(msg->wire_format(), expected.wire_format);
    if (expected.content_type) {
      EXPECT_EQ(std::get<PublicMessage>(msg->content).content.content_type(), *expected.content_type);
    }
  }
}

// The structures embedded in the other vector files.
TEST(MessagesVectors, StructuresOfOtherVectorFilesRoundTrip) {
  const RoundTrip tree = round_trip(&decode_ratchet_tree);
  const RoundTrip message = round_trip(&decode_mls_message);
  std::size_t checked = 0;
  auto check = [&](const std::string& label, const nlohmann::json& value, const RoundTrip& codec) {
    if (value.is_null()) return;
    expect_round_trip(label, testing::hex(value), codec);
    ++checked;
  };

  for (const char* file : {"tree-validation.json", "tree-operations.json"}) {
    auto vectors = testing::load_vectors(file);
    if (!vectors) continue;
    for (const auto& v : *vectors) {
      for (const char* key : {"tree", "tree_before", "tree_after"}) {
        if (v.contains(key)) check(std::string(file) + " " + key, v[key], tree);
      }
      if (v.contains("proposal")) check(std::string(file) + " proposal", v["proposal"], round_trip(&decode_proposal));
    }
  }
  if (auto vectors = testing::load_vectors("treekem.json")) {
    for (const auto& v : *vectors) {
      check("treekem ratchet_tree", v["ratchet_tree"], tree);
      for (const auto& path : v["update_paths"]) {
        check("treekem update_path", path["update_path"], round_trip(&decode_update_path));
      }
    }
  }
  if (auto vectors = testing::load_vectors("transcript-hashes.json")) {
    for (const auto& v : *vectors) {
      check("transcript authenticated_content", v["authenticated_content"],
            round_trip(&decode_authenticated_content));
    }
  }
  if (auto vectors = testing::load_vectors("welcome.json")) {
    for (const auto& v : *vectors) {
      check("welcome welcome", v["welcome"], message);
      check("welcome key_package", v["key_package"], message);
    }
  }
  if (auto vectors = testing::load_vectors("message-protection.json")) {
    for (const auto& v : *vectors) {
      check("protection proposal", v["proposal"], round_trip(&decode_proposal));
      check("protection commit", v["commit"], round_trip(&decode_commit));
      for (const char* key : {"proposal_pub", "proposal_priv", "commit_pub", "commit_priv", "application_priv"}) {
        check(std::string("protection ") + key, v[key], message);
      }
    }
  }
  for (const char* file :
       {"passive-client-welcome.json", "passive-client-handling-commit.json", "passive-client-random.json"}) {
    auto vectors = testing::load_vectors(file);
    if (!vectors) continue;
    for (const auto& v : *vectors) {
      check(std::string(file) + " key_package", v["key_package"], message);
      check(std::string(file) + " welcome", v["welcome"], message);
      check(std::string(file) + " ratchet_tree", v["ratchet_tree"], tree);
      for (const auto& epoch : v["epochs"]) {
        check(std::string(file) + " commit", epoch["commit"], message);
        for (const auto& proposal : epoch["proposals"]) check(std::string(file) + " proposal", proposal, message);
      }
    }
  }
  if (checked == 0 && testing::vectors_required()) {
    GTEST_FAIL() << "MLS test vectors not found under CI in " << testing::vector_dir();
  }
  if (checked == 0) GTEST_SKIP() << "MLS test vectors not found in " << testing::vector_dir();
}

}  // namespace
}  // namespace mls
