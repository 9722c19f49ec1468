/*
 * Checks the small decisions behind the page: isTrustedPageMessage for the locateProgram bridge,
 * the JSON and script text sent back after a program is chosen, lastPathComponent for suggested
 * download names, and confirmationAnswer for dialog results. A message is trusted only when its
 * name, main-frame flag, protocol, host and port all match the origin. Unlike navigation, an
 * absent origin part never matches. The script and JSON tests pin exact text, so any change to
 * escaping or to the script's head shows up here.
 */
#include <gtest/gtest.h>

#include "shell/core/tests/case_name.h"

#include "shell/core/dialogs.h"
#include "shell/core/page_bridge.h"

namespace tavorin::shell {
namespace {

const Origin trusted{"http", "127.0.0.1", 8765};

// Builds a main-frame locateProgram message, so rows differ only in the sender's protocol, host
// and port.
PageMessage fromMainFrame(std::string protocol, std::string host, int port) {
  return PageMessage{"locateProgram", true, std::move(protocol), std::move(host), port};
}

struct MessageCase {
  const char* name;
  PageMessage message;
  std::optional<Origin> origin;
  // The expected answer of isTrustedPageMessage.
  bool trusted;
};

class IsTrustedPageMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(IsTrustedPageMessageTest, Decides) {
  EXPECT_EQ(isTrustedPageMessage(GetParam().message, GetParam().origin), GetParam().trusted);
}

// Worked example: in originOnHttpsDefaultPort, 443 is not http's default, so the origin keeps port
// 443 and a message from port 443 is trusted. In originOnDefaultPort, 80 counts as no port, so
// neither 0 nor 80 matches.
INSTANTIATE_TEST_SUITE_P(
    Messages, IsTrustedPageMessageTest,
    ::testing::Values(
        MessageCase{"mainFrameOfOrigin", fromMainFrame("http", "127.0.0.1", 8765), trusted, true},
        MessageCase{"subframeOfOrigin",
                    PageMessage{"locateProgram", false, "http", "127.0.0.1", 8765}, trusted,
                    false},
        MessageCase{"otherName", PageMessage{"LocateProgram", true, "http", "127.0.0.1", 8765},
                    trusted, false},
        MessageCase{"otherHost", fromMainFrame("http", "localhost", 8765), trusted, false},
        MessageCase{"otherProtocol", fromMainFrame("https", "127.0.0.1", 8765), trusted, false},
        MessageCase{"otherPort", fromMainFrame("http", "127.0.0.1", 8766), trusted, false},
        MessageCase{"emptyHost", fromMainFrame("http", "", 8765), trusted, false},
        MessageCase{"noOrigin", fromMainFrame("http", "127.0.0.1", 8765), std::nullopt, false},
        // Unlike navigation, an absent part never matches, not even port 0.
        MessageCase{"originWithoutPort", fromMainFrame("http", "127.0.0.1", 0),
                    Origin{"http", "127.0.0.1", std::nullopt}, false},
        MessageCase{"originWithoutHost", fromMainFrame("http", "", 8765),
                    Origin{"http", std::nullopt, 8765}, false},
        // A written default port is no port either: the web engine reports the
        // page's origin with port 0, and not even 80 matches.
        MessageCase{"originOnDefaultPort", fromMainFrame("http", "127.0.0.1", 0),
                    Origin{"http", "127.0.0.1", 80}, false},
        MessageCase{"originOnDefaultPortMessagePort80", fromMainFrame("http", "127.0.0.1", 80),
                    Origin{"http", "127.0.0.1", 80}, false},
        MessageCase{"originOnHttpsDefaultPort", fromMainFrame("http", "127.0.0.1", 443),
                    Origin{"http", "127.0.0.1", 443}, true}),
    CaseName());

TEST(ProgramSelectedScriptTest, WrapsTheJsonTextBetweenHeadAndTail) {
  // Returns an empty optional when the path cannot be written as JSON; see the 0xFF case below.
  const std::optional<std::string> json = programSelectedJson("/Applications/Codex.app");
  ASSERT_TRUE(json);
  EXPECT_EQ(programSelectedScript(*json),
            "window.dispatchEvent(new CustomEvent('tavorin-program-selected', {detail: "
            "{\"path\":\"\\/Applications\\/Codex.app\"}}))");
  // The head constant is checked by length, so a change to the script prefix must change this
  // number too.
  EXPECT_EQ(programSelectedHead.size(), 74u);
}

TEST(ProgramSelectedScriptTest, KeepsAwkwardPathsIntactInsideTheJsonString) {
  const std::optional<std::string> json =
      programSelectedJson("/Users/jö/My \"AI\" \\ apps/x.app");
  ASSERT_TRUE(json);
  // Each slash becomes backslash-slash, each quote and backslash gets a backslash in front, and
  // the non-ASCII letter is kept as raw UTF-8.
  EXPECT_EQ(*json, "{\"path\":\"\\/Users\\/jö\\/My \\\"AI\\\" \\\\ apps\\/x.app\"}");
  // A byte that is not valid UTF-8 makes the whole result empty, so nothing is sent to the page.
  EXPECT_FALSE(programSelectedJson("/bad\xFFpath"));
}

struct NameCase {
  const char* suggested;
  const char* name;
};

class LastPathComponentTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LastPathComponentTest, KeepsOnlyTheLastComponent) {
  EXPECT_EQ(lastPathComponent(GetParam().suggested), GetParam().name);
}

// Trailing slashes are dropped before the last component is taken: "a/b//" gives "b". A lone "/"
// and the empty string come back unchanged.
INSTANTIATE_TEST_SUITE_P(Names, LastPathComponentTest,
                         ::testing::Values(NameCase{"summary.pdf", "summary.pdf"},
                                           NameCase{"reports/2024/summary.pdf", "summary.pdf"},
                                           NameCase{"../../etc/passwd", "passwd"},
                                           NameCase{"/abs/name.txt", "name.txt"},
                                           NameCase{"folder/", "folder"},
                                           NameCase{"a/b//", "b"},
                                           NameCase{"/", "/"},
                                           NameCase{"", ""}));

// Only alertFirstButtonReturn confirms; the OK and Cancel modal responses and an arbitrary other
// value all count as no.
TEST(ConfirmationAnswerTest, OnlyTheFirstButtonConfirms) {
  EXPECT_TRUE(confirmationAnswer(alertFirstButtonReturn));
  EXPECT_FALSE(confirmationAnswer(alertSecondButtonReturn));
  EXPECT_FALSE(confirmationAnswer(modalResponseOK));
  EXPECT_FALSE(confirmationAnswer(modalResponseCancel));
  EXPECT_FALSE(confirmationAnswer(-1000));
}

}  // namespace
}  // namespace tavorin::shell
