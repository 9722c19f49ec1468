#include "engine/src/lib/private_state.h"

#include <gtest/gtest.h>

#include "engine/tests/state_fixture.h"

namespace engine {
namespace {

using testing::fixture_state;

// Reads a state, moves its records through a store and writes it back.
std::optional<Json> round_trip(Json value) {
  auto state = deserialize(std::move(value));
  if (!state) return std::nullopt;
  mls::Store store;
  if (!refill_store(*state, store).ok()) return std::nullopt;
  persist(*state, store);
  return serialize(std::move(*state));
}

TEST(PrivateState, ObjectFormRoundTripsWithoutUnknownKeys) {
  Json state = fixture_state();
  state["extra"] = "ignored";
  state["credential"]["credential"]["more"] = Json::array({1, 2});
  auto back = round_trip(state);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, fixture_state());
  EXPECT_EQ(write_json(*back).substr(0, 15), "{\"credential\":{");
}

TEST(PrivateState, ArrayFormsAreReadAndWrittenAsObjects) {
  const Json array_form = Json::parse(R"([
    1,
    [[{"Basic": null}, [[97, 108, 105, 99, 101]]], [[[1, 2, 3]]]],
    [[4, 5], [1, 2, 3], "ED25519"],
    [["AAE=", "AgM="]]
  ])");
  auto back = round_trip(array_form);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, fixture_state());
}

TEST(PrivateState, EnumerationForms) {
  const struct {
    Json credential_type;
    Json written;  // null: refused
  } cases[] = {
      {"Basic", "Basic"},
      {Json{{"Basic", nullptr}}, "Basic"},
      {"X509", "X509"},
      {Json{{"Other", 7}}, Json{{"Other", 7}}},
      {Json{{"Grease", 0x0a0a}}, Json{{"Grease", 0x0a0a}}},
      {"basic", nullptr},
      {"Other", nullptr},
      {Json{{"Other", 65536}}, nullptr},
      {Json{{"Other", -1}}, nullptr},
      {Json{{"Basic", 1}}, nullptr},
      {Json{{"Basic", nullptr}, {"X509", nullptr}}, nullptr},
      {1, nullptr},
  };
  for (const auto& c : cases) {
    Json state = fixture_state();
    state["credential"]["credential"]["credential_type"] = c.credential_type;
    auto back = round_trip(state);
    if (c.written.is_null()) {
      EXPECT_FALSE(back) << c.credential_type.dump();
    } else {
      ASSERT_TRUE(back) << c.credential_type.dump();
      EXPECT_EQ((*back)["credential"]["credential"]["credential_type"], c.written);
    }
  }
  for (const char* scheme : {"ECDSA_SECP256R1_SHA256", "ECDSA_SECP384R1_SHA384", "ECDSA_SECP521R1_SHA512", "ED448"}) {
    Json state = fixture_state();
    state["signer"]["signature_scheme"] = scheme;
    auto back = round_trip(state);
    ASSERT_TRUE(back) << scheme;
    EXPECT_EQ((*back)["signer"]["signature_scheme"], scheme);
  }
}

TEST(PrivateState, RefusesMalformedFields) {
  const struct {
    const char* pointer;
    Json value;
  } cases[] = {
      {"/version", 1.0},
      {"/version", -1},
      {"/version", 4294967296ull},
      {"/version", "1"},
      {"/signer/private", "BAU="},
      {"/signer/private", Json::array({256})},
      {"/signer/private", Json::array({1.0})},
      {"/signer/public", Json::array({-1})},
      {"/signer/signature_scheme", "ed25519"},
      {"/credential/signature_key/value", Json::array({1, 2, 3})},  // not a {vec} record
      {"/credential/credential", Json::array({"Basic"})},           // array form, too short
      {"/storage", Json::object()},
      {"/storage", Json::array({Json::array({"AA=="})})},
      {"/storage", Json::array({Json::array({"AA==", "AA==", "AA=="})})},
      {"/storage", Json::array({Json::array({"AA==", 1})})},
  };
  for (const auto& c : cases) {
    Json state = fixture_state();
    state[Json::json_pointer(c.pointer)] = c.value;
    EXPECT_FALSE(deserialize(std::move(state))) << c.pointer << " = " << c.value.dump();
  }
  Json missing = fixture_state();
  missing["signer"].erase("public");
  EXPECT_FALSE(deserialize(std::move(missing)));
  for (const Json& not_a_state : {Json(nullptr), Json(true), Json(1), Json(""), Json::array({1, 2, 3})}) {
    EXPECT_FALSE(deserialize(Json(not_a_state))) << not_a_state.dump();
  }
}

TEST(PrivateState, RefillRefusesInvalidBase64AndLaterPairsWin) {
  Json state = fixture_state();
  state["storage"] = Json::array({Json::array({"AAE=", "AA=="}), Json::array({"AAE=", "AgM="})});
  auto back = round_trip(state);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)["storage"], Json::array({Json::array({"AAE=", "AgM="})}));

  for (const char* bad : {"AAE", "AA E=", "AAF="}) {
    Json broken = fixture_state();
    broken["storage"] = Json::array({Json::array({bad, "AA=="})});
    EXPECT_FALSE(round_trip(broken)) << bad;
    broken["storage"] = Json::array({Json::array({"AA==", bad})});
    EXPECT_FALSE(round_trip(broken)) << bad;
  }
}

}  // namespace
}  // namespace engine
