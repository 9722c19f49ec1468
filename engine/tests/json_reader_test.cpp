#include "src/lib/json_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "src/lib/json_writer.h"
#include "src/lib/request.h"
#include "tests/reference_json.h"

namespace engine {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }
std::string with_nul(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(1, '\0') + std::string(after);
}

// Every case holds for the engine's reader and for the reference reader it
// replaced.
TEST(JsonReading, AcceptsExactlyOneValueUnderTheRules) {
  const struct {
    std::string line;
    bool valid;
  } cases[] = {
      {" {} \r\n", true},
      {"\t[1,2]\n", true},
      {"null\n", true},
      {"\"text\"", true},
      {"\n", false},
      {"   \n", false},
      {"{} {}\n", false},
      {"{}x", false},
      {"\xEF\xBB\xBF{}", false},  // byte-order mark is not whitespace
      {"\f{}", false},            // form feed is not whitespace
      {"{}\v", false},
      // NUL is neither whitespace nor the end of the line
      {with_nul("{\"op\":\"device.new\",\"identity\":\"a\"}", "{\"x\""), false},
      {with_nul("{}", ""), false},
      {with_nul("{}", "\n"), false},
      {with_nul("", "{}"), false},
      {with_nul("[\"a", "\"]"), false},
      {"[\"\\u0000\"]", true},  // the escape of NUL is fine
      // nesting
      {nested(127), true},
      {nested(128), false},
      {"[{\"a\":" + nested(126) + "}]", false},  // arrays and objects count alike
      {"[\"" + std::string(200, '[') + "\"]", true},  // brackets inside strings do not nest
      // structure
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{\"a\"}", false},
      {"{1:2}", false},
      {"[1 2]", false},
      {"{\"a\" : [ 1 , {\"b\" :null} ] }", true},
      {"tru", false},
      {"truex", false},
      {"nul", false},
      // strings
      {"[\"a\xff\"]", false},          // invalid UTF-8
      {"[\"\xc0\xaf\"]", false},       // overlong encoding
      {"[\"\xe0\x9f\xbf\"]", false},   // overlong three-byte form
      {"[\"\xed\xa0\x80\"]", false},   // an encoded surrogate
      {"[\"\xf4\x90\x80\x80\"]", false},  // beyond U+10FFFF
      {"[\"\xf0\x9f\x98\x80\xc3\xa9\xe2\x82\xac\"]", true},
      {"[\"\xe2\x82\"]", false},       // cut short
      {"[\"a\tb\"]", false},           // raw control character
      {"[\"\x7f\"]", true},            // DEL is not a control byte here
      {"[\"\\ud800\"]", false},        // lone high surrogate
      {"[\"\\udc00\"]", false},        // lone low surrogate
      {"[\"\\ud800\\u0041\"]", false},  // high surrogate, then no low one
      {"[\"\\ud83d\\ude00\"]", true},  // surrogate pair
      {"[\"\\uD83D\\uDE00\"]", true},
      {"[\"\\x\"]", false},
      {"[\"\\u12G4\"]", false},
      {"[\"\\/\\b\\f\\n\\r\\t\\\"\\\\\"]", true},
      {"[\"abc", false},
      // numbers
      {"[01]", false},
      {"[-]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[1e]", false},
      {"[+1]", false},
      {"[-0]", true},
      {"[1E+5,2e-5,-0.0]", true},
      {"[1e400]", false},  // too large for a double
      {"[-1e400]", false},
      {"[1e308]", true},
      {"[1.7976931348623157e308]", true},
      {"[1.7976931348623159e308]", false},  // rounds to infinity
      {"[0.00000001797693134862315e316]", true},
      {"[0.00000001797693134862316e316]", false},  // just past the largest double
      {"[1" + std::string(308, '0') + "]", true},  // 1e308 written out
      {"[1" + std::string(309, '0') + "]", false},
      {"[0e999999999999999999999]", true},  // zero
      {"[1e-999999999999999999999]", true},  // rounds to zero, which is fine
      {"[123456789012345678901234567890]", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::read_line(c.line).has_value(), c.valid) << c.line.substr(0, 60);
    EXPECT_EQ(reference::parse_line(c.line).has_value(), c.valid) << "reference: " << c.line.substr(0, 60);
  }
}

TEST(JsonReading, NumbersAreIntegersWhenTheyFit) {
  using Form = json::Number::Form;
  const struct {
    const char* text;
    Form form;
  } cases[] = {
      {"0", Form::unsigned_integer},
      {"18446744073709551615", Form::unsigned_integer},
      {"18446744073709551616", Form::floating},
      {"-0", Form::signed_integer},
      {"-9223372036854775808", Form::signed_integer},
      {"-9223372036854775809", Form::floating},
      {"1.0", Form::floating},
      {"1e0", Form::floating},
  };
  for (const auto& c : cases) {
    auto value = json::read_line(c.text);
    ASSERT_TRUE(value) << c.text;
    EXPECT_EQ(value->number().form, c.form) << c.text;
  }
  EXPECT_EQ(json::read_line("18446744073709551615")->number().unsigned_value, 18446744073709551615u);
  EXPECT_EQ(json::read_line("-9223372036854775808")->number().signed_value, INT64_MIN);
  EXPECT_EQ(json::read_line("1e-400")->number().floating_value, 0.0);
  EXPECT_EQ(json::read_line("2.5e3")->number().floating_value, 2500.0);

  const struct {
    const char* text;
    std::optional<std::uint64_t> read;  // as an integer of at most 255
  } integers[] = {{"255", 255}, {"256", std::nullopt}, {"-0", 0}, {"-1", std::nullopt},
                  {"1.0", std::nullopt}, {"1e0", std::nullopt}, {"\"1\"", std::nullopt}};
  for (const auto& c : integers) EXPECT_EQ(json::read_line(c.text)->integer_at_most(255), c.read) << c.text;
}

TEST(JsonReading, StringsUnescapeAndKeysRepeatLastWins) {
  auto value = json::read_line(R"({"a":"x\u00e9\ud83d\ude00\/\u0000y","plain":"z","a\u0062":1,"ab":2,"op":1,"op":"last"})");
  ASSERT_TRUE(value);
  const auto a = member(*value, "a");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->string(), std::string("x\xc3\xa9\xf0\x9f\x98\x80/\0y", 10));
  EXPECT_EQ(member(*value, "ab")->text(), "2");  // an escaped key is its unescaped text
  EXPECT_EQ(member(*value, "op")->string(), "last");
  EXPECT_FALSE(member(*value, "missing"));
  const auto plain = member(*value, "plain");
  EXPECT_FALSE(plain->string_has_escape());
  EXPECT_EQ(Text(*plain).view().data(), plain->string_raw().data());  // read in place
}

TEST(JsonReading, RequestKeepsTheLastOfEachTopLevelKey) {
  const std::string line = R"({"op":"a","state":{"op":"inner"},"group":1,"o\u0070":"b","extra":[1],"group":"g"})";
  auto request = Request::read(line);
  ASSERT_TRUE(request);
  EXPECT_EQ(field(*request, key::op)->view(), "b");
  EXPECT_EQ(field(*request, key::group)->view(), "g");
  EXPECT_EQ(request->member("state")->text(), R"({"op":"inner"})");
  EXPECT_EQ(request->member("extra")->text(), "[1]");  // a key no operation reads
  EXPECT_EQ(text(field(*request, key::identity).error()), "Missing identity");

  const std::string array_line = R"([{"op":"x"}])";
  auto not_object = Request::read(array_line);
  ASSERT_TRUE(not_object);
  EXPECT_FALSE(not_object->member("op"));
  EXPECT_FALSE(Request::read(R"({"op":"x"} 1)"));
}

TEST(JsonWriting, CompactSortedAndOnlyRequiredEscapes) {
  json::ObjectText object;
  object.string("b", std::string("\"\\\b\t\n\f\r\x01\x1f/\x7f\xc3\xa9", 13))
      .written("a", "[1,-2,3]")
      .written("\xc3\xa9", "true")  // non-ASCII key sorts after ASCII ones
      .written("Z", "null")
      .unsigned_number("n", 18446744073709551615u)
      .base64("k", mls::Bytes{0xfb, 0xff});
  EXPECT_EQ(object.text(),
            "{\"Z\":null,\"a\":[1,-2,3],\"b\":\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f\xc3\xa9\","
            "\"k\":\"+/8=\",\"n\":18446744073709551615,\"\xc3\xa9\":true}");
}

}  // namespace
}  // namespace engine
