/*
 * Checks that a private state restored from JSON into an mls::Store is written back in one
 * canonical object form, and that a bad or unsupported state fails with the expected error text.
 * Every case goes through round_trip, which reads the text both on its own and as a request's
 * "state" member, and expects the two routes to give the same text or failure. The request route
 * may pass a storage that the line reader has already scanned. Cases are built by patching
 * fixture_state at a JSON pointer and written with the reference writer, so the expected text is
 * compact with keys in byte order.
 */
#include "src/lib/private_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/lib/base64.h"
#include "src/lib/json_reader.h"
#include "src/lib/request.h"
#include "tests/reference_json.h"
#include "tests/state_fixture.h"

namespace engine {
namespace {

using reference::Json;
using testing::fixture_state;

// A failed restore passes its error through unchanged, so callers can compare failure texts. A
// successful one is appended together with the store's records.
Outcome<std::string> written(const Outcome<PrivateState>& state, const mls::Store& store) {
  if (!state.ok()) return state.error();
  std::string out;
  append_state(out, *state, store);
  return out;
}

// The state read from its own line.
Outcome<std::string> read_alone(const std::string& text) {
  // A line that json::read_line refuses maps to invalid_request, which differs from any failure
  // restore gives. A line that is not JSON therefore never looks like a rejected state.
  auto value = json::read_line(text);
  if (!value) return Failure::invalid_request;  // not JSON
  mls::Store store;
  auto state = restore(*value, store);
  return written(state, store);
}

// The state read as a request's "state", whose storage the line's reader
// scans as it goes when the storage is plain.
Outcome<std::string> read_in_request(const std::string& text) {
  // The state is the only member after op. This leaves it to the request reader to decide whether
  // the storage can be scanned while reading the line.
  const std::string line = "{\"op\":\"x\",\"state\":" + text + "}";
  auto request = Request::read(line);
  if (!request) return Failure::invalid_request;
  mls::Store store;
  // prescanned_storage is null when the line's storage was not plain. In that case restore reads
  // the storage from the tree itself, and both routes must end alike.
  auto state = restore(*request->member("state"), store, request->prescanned_storage());
  return written(state, store);
}

std::string text_of(const Outcome<std::string>& outcome) {
  // Folds success and failure into one string, so either can be checked with a single EXPECT_EQ.
  return outcome.ok() ? outcome.value() : std::string(text(outcome.error()));
}

// Reads a state from its text, its records into a store, and writes it
// back; or the restore's failure text. Read either way, the same.
Outcome<std::string> round_trip(const std::string& text) {
  // The request route is only compared against the result read alone. A mismatch fails the test
  // but does not change what the caller goes on to check.
  auto alone = read_alone(text);
  EXPECT_EQ(text_of(alone), text_of(read_in_request(text))) << text;
  return alone;
}
Outcome<std::string> round_trip(const Json& value) { return round_trip(reference::write(value)); }

// Each call starts from a fresh fixture, so one case's patch never carries over into the next.
Json with(const char* pointer, Json value) {
  Json state = fixture_state();
  state[Json::json_pointer(pointer)] = std::move(value);
  return state;
}

// The two texts restore gives in these tests. Rejected means a malformed state; unsupported means
// a well-formed state whose version is not taken, such as 0 or 2 here.
const std::string kRejected = "MLS operation rejected";
const std::string kUnsupported = "Unsupported private state";

// Unknown keys, at the top and inside nested records, are dropped when the state is written. The
// output begins with the credential key because keys come out in byte order.
TEST(PrivateState, ObjectFormRoundTripsWithoutUnknownKeys) {
  Json state = fixture_state();
  state["extra"] = "ignored";
  state["credential"]["credential"]["more"] = Json::array({1, 2});
  auto back = round_trip(state);
  ASSERT_TRUE(back.ok()) << text(back.error());
  EXPECT_EQ(*back, reference::write(fixture_state()));
  EXPECT_EQ(back->substr(0, 15), "{\"credential\":{");
}

TEST(PrivateState, OtherFormsOfTheSameStateAreWrittenInTheObjectForm) {
  const std::string expected = reference::write(fixture_state());
  for (
      const std::string& text : {
          // the array form of every record
          std::string(R"([1, [[{"Basic": null}, [[97, 108, 105, 99, 101]]], [[[1, 2, 3]]]],
                          [[4, 5], [1, 2, 3], "ED25519"], [["AAE=", "AgM="]]])"),
          // whitespace everywhere, repeated keys (the last counts), escaped keys and texts
          std::string(R"( { "version" : 2 , "version" : 1 , "storage" : 7 ,
                "credential" : { "credential" : { "credential_type" : "Basic" ,
                    "serialized_credential_content" : { "vec" : [ 97 , 108 , 105 , 99 , 101 ] } } ,
                  "signature_key" : { "value" : { "vec" : [ 1 , 2 , 3 ] } } } ,
                "signer" : { "private" : [ 4 , 5 ] , "public" : [ 1 , 2 , 3 ] , "signature_scheme" : "ED\u0032\u00355\u0031\u0039" } ,
                "st\u006frage" : [ [ "\u0041AE=" , "AgM\u003d" ] ] } )"),
          // a storage that does not read, then one that does
          std::string(
              R"({"storage":[["AAE="]],"version":1,"signer":{"private":[4,5],"public":[1,2,3],"signature_scheme":"ED25519"},)"
              R"("credential":{"credential":{"credential_type":"Basic","serialized_credential_content":{"vec":[97,108,105,99,101]}},)"
              R"("signature_key":{"value":{"vec":[1,2,3]}}},"storage":[["AAE=","AgM="]]})"),
      }) {
    // In the third text the first storage would be refused on its own. Passing shows that a
    // repeated key's earlier value is discarded before it is checked.
    EXPECT_EQ(text_of(round_trip(text)), expected) << text;
  }
}

// Unit variants are taken as a bare name or as a one-key object holding null, and are always
// written back as the bare name. Other and Grease need an integer code up to 0xffff and keep their
// object form.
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
      {Json{{"Grease", nullptr}}, nullptr},
      {Json{{"Basic", 1}}, nullptr},
      {Json{{"Basic", nullptr}, {"X509", nullptr}}, nullptr},
      {Json::object(), nullptr},
      {1, nullptr},
  };
  for (const auto& c : cases) {
    auto back = round_trip(with("/credential/credential/credential_type", c.credential_type));
    // Every refusal here, including a wrongly cased name or an out-of-range code, gives the
    // generic rejected text, not unsupported.
    if (c.written.is_null()) {
      EXPECT_EQ(text_of(back), kRejected) << c.credential_type.dump();
    } else {
      ASSERT_TRUE(back.ok()) << c.credential_type.dump();
      EXPECT_EQ((*reference::parse_line(*back))["credential"]["credential"]["credential_type"], c.written);
    }
  }
  // A key given twice is one key, the last value counting.
  const std::string twice = R"({"Other":1,"Other":9})";
  // The reference writer would merge a repeated key, so the duplicate is spliced into the text by
  // hand. The 7 is the length of "Basic" with its quotes.
  std::string text = reference::write(fixture_state());
  text.replace(text.find("\"Basic\""), 7, twice);
  EXPECT_NE(text_of(round_trip(text)).find(R"("credential_type":{"Other":9})"), std::string::npos);

  // Each signature scheme besides the fixture's must also round-trip under its exact upper-case
  // name.
  for (const char* scheme : {"ECDSA_SECP256R1_SHA256", "ECDSA_SECP384R1_SHA384", "ECDSA_SECP521R1_SHA512", "ED448"}) {
    auto back = round_trip(with("/signer/signature_scheme", scheme));
    ASSERT_TRUE(back.ok()) << scheme;
    EXPECT_EQ((*reference::parse_line(*back))["signer"]["signature_scheme"], scheme);
  }
}

// Doubles standing for integers, bytes outside 0 to 255, wrong record shapes and storage entries
// that are not pairs of strings all give the rejected text.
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
      {"/storage", Json::array({Json::array({1, "AA=="})})},
      {"/storage", Json::array({"AA=="})},
      {"/storage", Json::array({Json::array({"AA==", "AA=="}), nullptr})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(round_trip(with(c.pointer, c.value))), kRejected) << c.pointer << " = " << c.value.dump();
  }
  Json missing = fixture_state();
  missing["signer"].erase("public");
  EXPECT_EQ(text_of(round_trip(missing)), kRejected);
  missing = fixture_state();
  missing.erase("storage");
  EXPECT_EQ(text_of(round_trip(missing)), kRejected);
  // A top-level value that is not a state record is rejected too, including a three-element array.
  for (const Json& not_a_state : {Json(nullptr), Json(true), Json(1), Json(""), Json::array({1, 2, 3})}) {
    EXPECT_EQ(text_of(round_trip(not_a_state)), kRejected) << not_a_state.dump();
  }
}

// Fixes the order of checks. A bad version alone gives unsupported, but a shape error beside it
// still gives rejected. A bad base64 record beside a bad version gives unsupported, while the same
// record with version 1 gives rejected. So the shape is checked first, then the version, then
// base64.
TEST(PrivateState, ShapeBeforeVersionBeforeBase64) {
  Json v2 = with("/version", 2);
  EXPECT_EQ(text_of(round_trip(v2)), kUnsupported);
  v2["signer"]["public"] = "not bytes";
  EXPECT_EQ(text_of(round_trip(v2)), kRejected);
  v2 = with("/version", 0);
  v2["storage"] = Json::array({Json::array({"AAE", "AA=="})});
  EXPECT_EQ(text_of(round_trip(v2)), kUnsupported);
  EXPECT_EQ(text_of(round_trip(with("/storage", Json::array({Json::array({"AAE", "AA=="})})))), kRejected);
}

// Two pairs with the same key leave only the later one, and only that one is written.
TEST(PrivateState, RecordsMustBeBase64AndLaterPairsWin) {
  auto back = round_trip(with("/storage", Json::array({Json::array({"AAE=", "AA=="}), Json::array({"AAE=", "AgM="})})));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ((*reference::parse_line(*back))["storage"], Json::array({Json::array({"AAE=", "AgM="})}));

  // Each bad text is tried both as key and as value, so both positions must get the same base64
  // check.
  for (const char* bad : {"AAE", "AA E=", "AAF=", "AA==AA==", "A===", "====", "AAE=\n", "\\u0041AE", "A\\u003d=="}) {
    for (const Json& pair : {Json::array({bad, "AA=="}), Json::array({"AA==", bad})}) {
      std::string text = reference::write(with("/storage", Json::array({pair})));
      // Escapes are written into the text as they stand, to reach the reader.
      for (std::size_t at = 0; (at = text.find("\\\\u", at)) != std::string::npos;) text.erase(at, 1);
      EXPECT_EQ(text_of(round_trip(text)), kRejected) << text;
    }
  }
}

// The reader scans a storage of plain base64 pairs as it reads the line
// (spaces allowed), and leaves every other storage to the state's reader.
TEST(PrivateState, OnlyAPlainStorageIsScannedWithTheLine) {
  const struct {
    const char* storage;
    bool scanned;
  } cases[] = {
      {R"([])", true},
      {R"([ ["AAE=" ,"AgM="] , [ "AAI=","" ] ])", true},
      {R"([["AAE=","AgM="],["AA\u0049=",""]])", false},  // an escape
      {R"([["AAE=","AgM"]])", false},                    // not base64
      {R"([["AAE=","AgM=",""]])", false},                // not a pair
      {R"([["AAE=",1]])", false},
      {R"({})", false},
  };
  for (const auto& c : cases) {
    const std::string state = reference::write(fixture_state());
    // Splices the storage between "storage": and the ,"version" that follows it in the canonical
    // text. The 10 is the length of "storage": with its quotes and colon. This works because
    // storage sorts just before version.
    const std::string text =
        state.substr(0, state.find("\"storage\":") + 10) + c.storage + state.substr(state.find(",\"version\""));
    // This line has no op member, yet Request::read still succeeds. Only the prescan is checked
    // here.
    const std::string line = "{\"state\":" + text + "}";
    auto request = Request::read(line);
    ASSERT_TRUE(request) << line;
    EXPECT_EQ(request->prescanned_storage() != nullptr, c.scanned) << c.storage;
    static_cast<void>(round_trip(text));  // which checks both ways agree
  }
  // Only a "state" member's own storage.
  for (const char* line :
       {R"({"other":{"storage":[]}})", R"({"state":[{"storage":[]}]})", R"({"state":{"x":{"storage":[]}}})"}) {
    auto request = Request::read(line);
    ASSERT_TRUE(request) << line;
    EXPECT_EQ(request->prescanned_storage(), nullptr) << line;
  }
}

// Untouched records are written back from the text they were read from, and a record put after
// restore is written from its bytes. An erased record is dropped and a new one, even with empty
// bytes, is added.
TEST(PrivateState, UntouchedRecordsAreCopiedAndChangedOnesWritten) {
  const std::string text = reference::write(
      with("/storage",
           Json::array({Json::array({"AAE=", "AgM="}), Json::array({"AAI=", "BAUG"}), Json::array({"AAM=", ""})})));
  auto value = json::read_line(text);
  mls::Store store;
  auto state = restore(*value, store);
  ASSERT_TRUE(state.ok());
  ASSERT_TRUE(store.get(mls::Bytes{0, 1}));
  EXPECT_EQ(store.get(mls::Bytes{0, 1})->view().size(), 2u);  // read, yet still the text it came in
  store.put(mls::Bytes{0, 2}, mls::Bytes{9});
  store.erase(mls::Bytes{0, 3});
  store.put(mls::Bytes{0, 4}, mls::Bytes{});
  std::string out;
  append_state(out, *state, store);
  Json storage = (*reference::parse_line(out))["storage"];
  auto& pairs = storage.get_ref<Json::array_t&>();
  // std::sort compares nlohmann arrays element by element. This gives the written pairs a fixed
  // order, since the test does not rely on the order they are written in.
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(storage,
            Json::array({Json::array({"AAE=", "AgM="}), Json::array({"AAI=", "CQ=="}), Json::array({"AAQ=", ""})}));
}

TEST(PrivateState, TheWrittenStateFitsTheRoomReservedForIt) {
  // Writing must not move the text after the private key is in it, so the
  // bound has to cover the longest form of every part.
  struct Case {
    const char* name;
    const char* pointer;
    Json value;
    bool changed_record;  // a record written from bytes, not copied as text
  };
  const std::vector<Case> cases = {
      {"fixture", "/version", 1, false},
      {"long identity of high bytes", "/credential/credential/serialized_credential_content/vec",
       Json(std::vector<int>(3000, 255)), false},
      {"long signature key", "/credential/signature_key/value/vec", Json(std::vector<int>(700, 200)), false},
      {"record changed after reading", "/version", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = reference::write(with(c.pointer, c.value));
    auto value = json::read_line(text);
    ASSERT_TRUE(value);
    mls::Store store;
    auto state = restore(*value, store);
    ASSERT_TRUE(state.ok());
    // A 5000-byte record is far longer than any record in the fixture, so it tests the part of the
    // bound that covers records written from bytes.
    if (c.changed_record) store.put(mls::Bytes{0, 9}, mls::Bytes(5000, 0xff));
    // The state goes after a prefix, so only the bytes append_state adds are measured against the
    // bound.
    std::string out = "{\"result\":{},\"state\":";
    const std::size_t before = out.size();
    append_state(out, *state, store);
    EXPECT_LE(out.size() - before, state_size_bound(*state, store));
  }
}

}  // namespace
}  // namespace engine
