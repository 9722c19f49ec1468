// "device.new" through the binary.

#include <gtest/gtest.h>

#include <string>

#include "src/lib/base64.h"
#include "tests/engine_process.h"
#include "tests/reference_json.h"

namespace engine {
namespace {

using reference::Json;
using testing::lines_of;
using testing::run_engine;

Json reply_to(const Json& request) {
  auto run = run_engine(request.dump() + "\n");
  EXPECT_EQ(run.err, "");
  auto lines = lines_of(run.out);
  EXPECT_EQ(lines.size(), 1u);
  auto reply = reference::parse_line(lines.at(0));
  EXPECT_TRUE(reply);
  return reply ? *reply : Json();
}

TEST(DeviceNew, CreatesIdentityAndFreshState) {
  const Json reply = reply_to({{"op", "device.new"}, {"identity", "alice"}, {"state", "garbage"}});
  ASSERT_TRUE(reply.contains("result")) << reply.dump();
  ASSERT_EQ(reply.size(), 2u);
  const Json& result = reply["result"];
  ASSERT_EQ(result.size(), 1u);
  const std::string key_text = result["signature_key"];
  EXPECT_EQ(key_text.size(), 44u);
  auto key = base64_decode(key_text);
  ASSERT_TRUE(key);
  Json key_bytes = Json::array();
  for (auto b : *key) key_bytes.push_back(b);

  const Json expected_credential = {
      {"credential",
       {{"credential_type", "Basic"}, {"serialized_credential_content", {{"vec", {97, 108, 105, 99, 101}}}}}},
      {"signature_key", {{"value", {{"vec", key_bytes}}}}}};
  const Json& state = reply["state"];
  EXPECT_EQ(state["version"], 1);
  EXPECT_EQ(state["storage"], Json::array());
  EXPECT_EQ(state["credential"], expected_credential);
  EXPECT_EQ(state["signer"]["public"], key_bytes);
  EXPECT_EQ(state["signer"]["private"].size(), 32u);
  EXPECT_EQ(state["signer"]["signature_scheme"], "ED25519");
}

TEST(DeviceNew, SameIdentityGivesDifferentKeys) {
  const Json request = {{"op", "device.new"}, {"identity", "alice"}};
  EXPECT_NE(reply_to(request)["result"], reply_to(request)["result"]);
}

TEST(DeviceNew, IdentityBounds) {
  const struct {
    Json identity;  // null: key absent
    const char* error;  // nullptr: success
  } cases[] = {
      {std::string(1024, 'a'), nullptr},
      {std::string(1025, 'a'), "Invalid device identity"},
      {"", "Invalid device identity"},
      {[] { std::string s; for (int i = 0; i < 512; ++i) s += "\xc3\xa9"; return s; }(), nullptr},
      {[] { std::string s; for (int i = 0; i < 513; ++i) s += "\xc3\xa9"; return s; }(), "Invalid device identity"},
      {7, "Missing identity"},
      {Json(), "Missing identity"},
  };
  for (const auto& c : cases) {
    Json request = {{"op", "device.new"}};
    if (!c.identity.is_null()) request["identity"] = c.identity;
    const Json reply = reply_to(request);
    if (c.error == nullptr) {
      EXPECT_TRUE(reply.contains("result")) << reply.dump();
    } else {
      EXPECT_EQ(reply, Json({{"error", c.error}}));
    }
  }
}

}  // namespace
}  // namespace engine
