#include "engine/src/lib/json_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace engine {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReading, AcceptsExactlyOneValueWithJsonWhitespace) {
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
      {"\xEF\xBB\xBF{}", false},       // byte-order mark is not whitespace
      {"\f{}", false},                 // form feed is not whitespace
      {"{}\v", false},
      {nested(127), true},
      {nested(128), false},
      {"[{\"a\":" + nested(126) + "}]", false},  // arrays and objects count alike
      {"[\"" + std::string(200, '[') + "\"]", true},  // brackets inside strings do not nest
      {"[\"a\xff\"]", false},          // invalid UTF-8
      {"[\"\xc0\xaf\"]", false},       // overlong encoding
      {"[\"a\tb\"]", false},           // raw control character
      {"[\"\\ud800\"]", false},        // lone high surrogate
      {"[\"\\udc00\"]", false},        // lone low surrogate
      {"[\"\\ud83d\\ude00\"]", true},  // surrogate pair
      {"[1e400]", false},              // too large for a double
      {"[-1e400]", false},
      {"[1e308]", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_json_line(c.line).has_value(), c.valid) << c.line.substr(0, 60);
  }
}

TEST(JsonReading, NumbersAndDuplicateKeys) {
  auto value = parse_json_line(R"({"u":18446744073709551615,"i":-9223372036854775808,"big":18446744073709551616,"op":1,"op":"last"})");
  ASSERT_TRUE(value);
  EXPECT_TRUE((*value)["u"].is_number_unsigned());
  EXPECT_TRUE((*value)["i"].is_number_integer());
  EXPECT_TRUE((*value)["big"].is_number_float());
  EXPECT_EQ((*value)["op"], "last");
}

TEST(JsonWriting, CompactSortedAndOnlyRequiredEscapes) {
  Json value = Json::object();
  value["b"] = std::string("\"\\\b\t\n\f\r\x01\x1f/\x7f\xc3\xa9", 13);
  value["a"] = Json::array({1, -2, 3u});
  value["\xc3\xa9"] = true;  // non-ASCII key sorts after ASCII ones
  value["Z"] = nullptr;
  EXPECT_EQ(write_json(value),
            "{\"Z\":null,\"a\":[1,-2,3],\"b\":\"\\\"\\\\\\b\\t\\n\\f\\r\\u0001\\u001f/\x7f\xc3\xa9\","
            "\"\xc3\xa9\":true}");
}

}  // namespace
}  // namespace engine
