/*
 * Pins the text handling around the Setup application's output and addresses. parseUrl must report
 * scheme, host and port exactly as written, with no lower-casing and no default port filled in,
 * and must refuse texts with blanks, control characters or out-of-range ports. originOf drops only
 * the written scheme's own default port. parseSetupAddress accepts only a line that starts exactly
 * with the key, followed by an http URL on 127.0.0.1. decodeUtf8Lossy replaces each ill-formed
 * part with U+FFFD, and SetupOutputBuffer hands out only complete lines, dropping over-long ones
 * whole.
 */
#include <gtest/gtest.h>

#include "shell/core/tests/case_name.h"

#include "shell/core/setup_address.h"
#include "shell/core/setup_output.h"
#include "shell/core/url.h"

namespace tavorin::shell {
namespace {

using Port = std::optional<std::uint16_t>;
using Text = std::optional<std::string>;

// On rows where parses is false, the part fields stay empty and are never compared.
struct UrlCase {
  const char* text;
  bool parses;
  Text scheme;
  Text host;
  Port port;
};

class ParseUrlTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseUrlTest, ReportsThePartsAsWritten) {
  const UrlCase& c = GetParam();
  const std::optional<Url> url = parseUrl(c.text);
  ASSERT_EQ(url.has_value(), c.parses) << c.text;
  // A refused text has no parts left to check.
  if (!url) return;
  // The whole text must come back unchanged, since other code loads and compares this exact
  // string.
  EXPECT_EQ(url->absoluteString, c.text);
  EXPECT_EQ(url->scheme, c.scheme);
  EXPECT_EQ(url->host, c.host);
  EXPECT_EQ(url->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseUrlTest,
    ::testing::Values(
        UrlCase{"http://127.0.0.1:8765/setup?x=1#top", true, "http", "127.0.0.1", 8765},
        // Nothing lower-cased, no default port filled in.
        UrlCase{"HTTP://LocalHost/", true, "HTTP", "LocalHost", std::nullopt},
        UrlCase{"http://127.0.0.1:80/", true, "http", "127.0.0.1", 80},
        UrlCase{"https://example.org/a", true, "https", "example.org", std::nullopt},
        UrlCase{"http://127.0.0.1:/x", true, "http", "127.0.0.1", std::nullopt},
        UrlCase{"http://127.0.0.1:08765/", true, "http", "127.0.0.1", 8765},
        UrlCase{"http://user:pw@127.0.0.1:9/", true, "http", "127.0.0.1", 9},
        UrlCase{"http://[::1]:8765/", true, "http", "::1", 8765},
        UrlCase{"http://%31%32%37.0.0.1/", true, "http", "%31%32%37.0.0.1", std::nullopt},
        // No authority, no host.
        UrlCase{"blob:http://127.0.0.1:8765/uuid", true, "blob", std::nullopt, std::nullopt},
        UrlCase{"about:blank", true, "about", std::nullopt, std::nullopt},
        UrlCase{"mailto:a@example.org", true, "mailto", std::nullopt, std::nullopt},
        UrlCase{"file:///tmp/a", true, "file", "", std::nullopt},
        UrlCase{"/relative/only", true, std::nullopt, std::nullopt, std::nullopt},
        UrlCase{"", true, std::nullopt, std::nullopt, std::nullopt},
        // Refused texts.
        UrlCase{"http://127.0.0.1:65536/", false, {}, {}, {}},
        UrlCase{"http://127.0.0.1:99999999999/", false, {}, {}, {}},
        UrlCase{"http://127.0.0.1:8765/a b", false, {}, {}, {}},
        UrlCase{"http://127.0.0.1:8765/\r", false, {}, {}, {}},
        UrlCase{" http://127.0.0.1/", false, {}, {}, {}}));

struct OriginCase {
  const char* name;
  const char* url;
  Origin origin;
};

class OriginOfTest : public ::testing::TestWithParam<OriginCase> {};

// Parses the row's URL and compares the result of originOf with the expected origin.
TEST_P(OriginOfTest, FormsTheOriginAsTheWebEngineDoes) {
  const std::optional<Url> url = parseUrl(GetParam().url);
  ASSERT_TRUE(url);
  EXPECT_EQ(originOf(*url), GetParam().origin);
}

// Only the scheme's own default port is dropped, and only for the scheme as
// written; nothing is lower-cased.
INSTANTIATE_TEST_SUITE_P(
    Urls, OriginOfTest,
    ::testing::Values(
        OriginCase{"httpOnEighty", "http://127.0.0.1:80/x", {"http", "127.0.0.1", std::nullopt}},
        OriginCase{"httpsOn443", "https://a.example:443/", {"https", "a.example", std::nullopt}},
        OriginCase{"httpOn443", "http://127.0.0.1:443/", {"http", "127.0.0.1", 443}},
        OriginCase{"httpsOnEighty", "https://a.example:80/", {"https", "a.example", 80}},
        OriginCase{"otherPort", "http://127.0.0.1:8765/", {"http", "127.0.0.1", 8765}},
        OriginCase{"noPort", "http://127.0.0.1/", {"http", "127.0.0.1", std::nullopt}},
        OriginCase{"capitalScheme", "HTTP://127.0.0.1:80/", {"HTTP", "127.0.0.1", 80}}),
    CaseName());

// accepted holds the URL text that should be returned; an empty optional means the line is
// refused.
struct AddressCase {
  const char* name;
  std::string line;
  std::optional<std::string> accepted;  // the accepted URL text
};

class ParseSetupAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseSetupAddressTest, AcceptsOnlyHttpOnTheLoopbackAddress) {
  const std::optional<Url> url = parseSetupAddress(GetParam().line);
  ASSERT_EQ(url.has_value(), GetParam().accepted.has_value());
  if (url) {
    EXPECT_EQ(url->absoluteString, *GetParam().accepted);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseSetupAddressTest,
    ::testing::Values(
        AddressCase{"portAndPath", "TAVORIN_SETUP_URL=http://127.0.0.1:8765/setup",
                    "http://127.0.0.1:8765/setup"},
        AddressCase{"noPort", "TAVORIN_SETUP_URL=http://127.0.0.1/", "http://127.0.0.1/"},
        AddressCase{"userPart", "TAVORIN_SETUP_URL=http://me@127.0.0.1:1/",
                    "http://me@127.0.0.1:1/"},
        // Kept as written: the page is loaded from this text.
        AddressCase{"defaultPort", "TAVORIN_SETUP_URL=http://127.0.0.1:80/x",
                    "http://127.0.0.1:80/x"},
        AddressCase{"https", "TAVORIN_SETUP_URL=https://127.0.0.1:8765/", std::nullopt},
        AddressCase{"capitalScheme", "TAVORIN_SETUP_URL=HTTP://127.0.0.1:8765/", std::nullopt},
        AddressCase{"hostName", "TAVORIN_SETUP_URL=http://localhost:8765/", std::nullopt},
        AddressCase{"otherLoopback", "TAVORIN_SETUP_URL=http://127.0.0.2:8765/", std::nullopt},
        AddressCase{"encodedHost", "TAVORIN_SETUP_URL=http://%31%32%37.0.0.1:8765/",
                    std::nullopt},
        AddressCase{"hostAsUser", "TAVORIN_SETUP_URL=http://127.0.0.1@evil.example/",
                    std::nullopt},
        AddressCase{"blankBeforeKey", " TAVORIN_SETUP_URL=http://127.0.0.1:8765/", std::nullopt},
        AddressCase{"keyInOtherCase", "tavorin_setup_url=http://127.0.0.1:8765/", std::nullopt},
        AddressCase{"nothingAfterKey", "TAVORIN_SETUP_URL=", std::nullopt},
        AddressCase{"blankAfterKey", "TAVORIN_SETUP_URL= http://127.0.0.1:8765/", std::nullopt},
        AddressCase{"carriageReturn", "TAVORIN_SETUP_URL=http://127.0.0.1:8765/\r",
                    std::nullopt},
        AddressCase{"otherLine", "Serving on http://127.0.0.1:8765/", std::nullopt}),
    CaseName());

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

class DecodeUtf8LossyTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8LossyTest, ReplacesEachIllFormedSubpart) {
  EXPECT_EQ(decodeUtf8Lossy(GetParam().bytes), GetParam().text);
}

// The replacement character U+FFFD as UTF-8 bytes, the unit each ill-formed part is replaced by.
const std::string fffd = "\xEF\xBF\xBD";

// Worked example: in truncatedBeforeAscii, F0 9F 98 is a valid start cut off by x, so it gives one
// replacement and then x. In surrogate, ED may not be followed by A0, so each of the three bytes
// is replaced on its own.
INSTANTIATE_TEST_SUITE_P(
    Chunks, DecodeUtf8LossyTest,
    ::testing::Values(
        DecodeCase{"ascii", "abc\n", "abc\n"},
        DecodeCase{"wellFormed", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
                   "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
        DecodeCase{"nulKept", std::string("a\0b", 3), std::string("a\0b", 3)},
        DecodeCase{"loneContinuation", "a\x80z", "a" + fffd + "z"},
        DecodeCase{"invalidLead", "\xC0\xAF\xFF", fffd + fffd + fffd},
        DecodeCase{"truncatedAtEnd", "ok\xE2\x82", "ok" + fffd},
        DecodeCase{"truncatedBeforeAscii", "\xF0\x9F\x98x", fffd + "x"},
        DecodeCase{"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        DecodeCase{"overlong3", "\xE0\x80\xAF", fffd + fffd + fffd},
        DecodeCase{"beyondUnicode", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}),
    CaseName());

// Pieces without a line feed yield nothing; the completed line comes back without its \n, and the
// text after it stays pending.
TEST(SetupOutputBufferTest, KeepsTextUntilItsLineFeedArrives) {
  SetupOutputBuffer buffer;
  EXPECT_TRUE(buffer.append("TAVORIN_SE").empty());
  EXPECT_TRUE(buffer.append("TUP_URL=http://127.0.0.1:1/").empty());
  EXPECT_EQ(buffer.append("\nnext"), std::vector<std::string>{"TAVORIN_SETUP_URL=http://127.0.0.1:1/"});
  EXPECT_EQ(buffer.pending(), "next");
}

TEST(SetupOutputBufferTest, SplitsSeveralLinesOfOneChunkInOrder) {
  SetupOutputBuffer buffer;
  // Only \n ends a line, so an empty line is kept and the \r of a CRLF stays in the text.
  EXPECT_EQ(buffer.append("a\n\nb\r\nc"), (std::vector<std::string>{"a", "", "b\r"}));
  EXPECT_EQ(buffer.pending(), "c");
}

TEST(SetupOutputBufferTest, DropsAnOverlongLineWholeUpToItsLineFeed) {
  // The limit here is 64 bytes per line.
  SetupOutputBuffer buffer(64);
  const std::string address = "TAVORIN_SETUP_URL=http://127.0.0.1:1/";
  // The tail of an over-long line must not pass for a line of its own.
  EXPECT_TRUE(buffer.append(std::string(70, 'x')).empty());
  EXPECT_TRUE(buffer.append(address).empty());
  EXPECT_EQ(buffer.append("\nshort\n"), std::vector<std::string>{"short"});
  // 65 bytes exceed the limit and are dropped, while exactly 64 below are kept, so the limit is
  // inclusive.
  EXPECT_EQ(buffer.append(std::string(65, 'z') + "\nok\n"), std::vector<std::string>{"ok"});
  EXPECT_EQ(buffer.append(std::string(64, 'y') + "\n"),
            std::vector<std::string>{std::string(64, 'y')});
}

}  // namespace
}  // namespace tavorin::shell
