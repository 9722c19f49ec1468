// The program entry's two roads.

#include <gtest/gtest.h>

#include "shell/core/tests/case_name.h"

#include "shell/core/run_shell.h"
#include "shell/core/testing/fake_platform.h"

namespace tavorin::shell::testing {
namespace {

// installed maps each bundle identifier to its paths in the order the workspace reports them; line
// is the exact text expected on standard output.
struct FindAppsCase {
  const char* name;
  std::map<std::string, std::vector<std::string>> installed;
  std::string line;
};

class FindAppsTest : public ::testing::TestWithParam<FindAppsCase> {};

// --find-apps wins even alongside --preview and --installer-start. It writes the list and returns
// 0 without running the application, with no delegate, window, regular activation policy or
// process. Exactly two identifiers are asked for, in a fixed order.
TEST_P(FindAppsTest, WritesTheListAndNothingElse) {
  FakePlatform fake;
  fake.installedApplications = GetParam().installed;
  EXPECT_EQ(runShell({"/T", "--preview", "--find-apps", "--installer-start"}, fake), 0);
  EXPECT_EQ(fake.standardOutputText, GetParam().line);
  EXPECT_EQ(fake.runCount, 0);
  EXPECT_EQ(fake.applicationDelegate, nullptr);
  EXPECT_FALSE(fake.window);
  EXPECT_FALSE(fake.regularActivationPolicy);
  EXPECT_EQ(fake.processCount(), 0u);
  EXPECT_EQ(fake.askedBundleIdentifiers,
            (std::vector<std::string>{"com.openai.codex", "com.stablyai.orca"}));
}

// An empty installation gives "[]" and a line feed. Paths follow the identifier order first, then
// the workspace order, and identifiers that were not asked for are ignored. Non-ASCII stays UTF-8,
// and a path that is not UTF-8 is dropped while the others remain.
INSTANTIATE_TEST_SUITE_P(
    Installations, FindAppsTest,
    ::testing::Values(
        FindAppsCase{"none", {}, "[]\n"},
        FindAppsCase{"identifierOrderThenWorkspaceOrder",
                     {{"com.stablyai.orca", {"/Applications/Orca.app"}},
                      {"com.openai.codex", {"/Users/a/Codex.app", "/Applications/Codex.app"}},
                      {"com.other.app", {"/Applications/Other.app"}}},
                     "[\"\\/Users\\/a\\/Codex.app\",\"\\/Applications\\/Codex.app\","
                     "\"\\/Applications\\/Orca.app\"]\n"},
        FindAppsCase{"nonAsciiAsUtf8",
                     {{"com.openai.codex", {"/Users/jö/Programme/Codex.app"}}},
                     "[\"\\/Users\\/jö\\/Programme\\/Codex.app\"]\n"},
        FindAppsCase{"pathThatIsNotUtf8LeftOut",
                     {{"com.openai.codex", {"/Volumes/\xFF/Codex.app", "/Applications/Codex.app"}}},
                     "[\"\\/Applications\\/Codex.app\"]\n"}),
    CaseName());

// Only the exact argument "--find-apps" counts. One with a value, one in other letter case, or one
// of the -psn_ form starts the application once with the regular policy. The window exists while
// it runs, and nothing is written.
TEST(RunShellTest, WithoutFindAppsStartsTheApplication) {
  for (const char* argument : {"--find-apps=1", "--Find-Apps", "-psn_0_12345"}) {
    FakePlatform fake;
    bool launchedWhileRunning = false;
    fake.whileRunning = [&] { launchedWhileRunning = fake.window != nullptr; };
    EXPECT_EQ(runShell({"/T", argument}, fake), 0);
    EXPECT_EQ(fake.runCount, 1);
    EXPECT_TRUE(fake.regularActivationPolicy);
    EXPECT_TRUE(launchedWhileRunning) << argument;
    EXPECT_TRUE(fake.standardOutputText.empty());
  }
}

}  // namespace
}  // namespace tavorin::shell::testing
