#include <gtest/gtest.h>

#include "shell/core/tests/case_name.h"

#include "shell/core/serializer_json.h"

namespace tavorin::shell {
namespace {

struct StringCase {
  const char* name;
  std::string text;
  std::string json;
};

class SerializerJsonStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(SerializerJsonStringTest, WritesTheSerialiserForm) {
  EXPECT_EQ(serializerJsonString(GetParam().text), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SerializerJsonStringTest,
    ::testing::Values(
        StringCase{"plain", "abc", "\"abc\""},
        StringCase{"empty", "", "\"\""},
        StringCase{"everySolidus", "/a//b/", "\"\\/a\\/\\/b\\/\""},
        StringCase{"quoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        StringCase{"shortEscapes", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        StringCase{"otherControls", std::string("\0\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\""},
        StringCase{"delUnescaped", "\x7f", "\"\x7f\""},
        StringCase{"nonAsciiAsUtf8", "/Users/Jürgen/Programme/€ 😀",
                   "\"\\/Users\\/Jürgen\\/Programme\\/€ 😀\""}),
    CaseName());

// Each of the three functions gives no value at all when any input text is not UTF-8, including
// one bad element in an otherwise good array.
TEST(SerializerJsonTest, RefusesTextThatIsNotUtf8) {
  EXPECT_FALSE(serializerJsonString("a\xC3"));
  EXPECT_FALSE(serializerJsonArray({"ok", "\xFF"}));
  EXPECT_FALSE(serializerJsonObject("path", "\xED\xA0\x80"));
}

TEST(SerializerJsonTest, WritesCompactArraysAndObjects) {
  EXPECT_EQ(serializerJsonArray({}), "[]");
  EXPECT_EQ(serializerJsonArray({"/A.app", "/B.app"}), "[\"\\/A.app\",\"\\/B.app\"]");
  EXPECT_EQ(serializerJsonObject("path", "/x"), "{\"path\":\"\\/x\"}");
}

}  // namespace
}  // namespace tavorin::shell
