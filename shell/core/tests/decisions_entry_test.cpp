/*
 * Checks two small decisions in isolation: hasSwitch must report findAppsSwitch only when some
 * argument equals it exactly, and windowTitle must put a text version into the title or fall back
 * to a fixed title. Both suites are parameterised, and CaseName labels each case with its name
 * field.
 */
#include <gtest/gtest.h>

#include "shell/core/tests/case_name.h"

#include "shell/core/switches.h"
#include "shell/core/window_title.h"

namespace tavorin::shell {
namespace {

// name becomes the gtest case label, so each must be unique and a valid identifier; findApps is
// the expected answer.
struct SwitchCase {
  const char* name;
  std::vector<std::string> arguments;
  bool findApps;
};

class HasSwitchTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(HasSwitchTest, MatchesOnlyTheWholeElementExactly) {
  EXPECT_EQ(hasSwitch(GetParam().arguments, findAppsSwitch), GetParam().findApps);
}

// asProgramPath shows element zero counts too; otherCase, withValue and trailingBlank show there
// is no case folding, value splitting or trimming.
INSTANTIATE_TEST_SUITE_P(
    Arguments, HasSwitchTest,
    ::testing::Values(
        SwitchCase{"alone", {"/Applications/Tavorin", "--find-apps"}, true},
        SwitchCase{"amongOthersAnywhere", {"/T", "--preview", "--find-apps", "--installer-start"},
                   true},
        SwitchCase{"twice", {"/T", "--find-apps", "--find-apps"}, true},
        SwitchCase{"asProgramPath", {"--find-apps"}, true},
        SwitchCase{"absent", {"/T", "--preview"}, false},
        SwitchCase{"otherCase", {"/T", "--Find-Apps"}, false},
        SwitchCase{"withValue", {"/T", "--find-apps=yes"}, false},
        SwitchCase{"containedInLonger", {"/T", "x--find-apps"}, false},
        SwitchCase{"prefixOnly", {"/T", "--find-app"}, false},
        SwitchCase{"trailingBlank", {"/T", "--find-apps "}, false},
        SwitchCase{"systemAddedArguments", {"/T", "-NSDocumentRevisionsDebugMode", "YES"}, false},
        SwitchCase{"emptyList", {}, false}),
    CaseName());

struct TitleCase {
  const char* name;
  InfoValue version;
  std::string title;
};

class WindowTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleTest, FollowsTheVersionValue) {
  EXPECT_EQ(windowTitle(GetParam().version), GetParam().title);
}

// untrimmedBlank shows a blank version is inserted as is, giving three spaces; only empty text, a
// missing key or a non-text value gives the fallback.
INSTANTIATE_TEST_SUITE_P(
    Versions, WindowTitleTest,
    ::testing::Values(
        TitleCase{"plainVersion", std::string("1.4.2"), "Tavorin 1.4.2 · Einrichtung"},
        TitleCase{"untrimmedBlank", std::string(" "), "Tavorin   · Einrichtung"},
        TitleCase{"nonAscii", std::string("2.0 β"), "Tavorin 2.0 β · Einrichtung"},
        TitleCase{"emptyText", std::string(), "Tavorin einrichten"},
        TitleCase{"missingKey", InfoValueMissing{}, "Tavorin einrichten"},
        TitleCase{"notText", InfoValueNotText{}, "Tavorin einrichten"}),
    CaseName());

// The expectation is written as escaped bytes so the check pins the exact byte sequence, not a
// look-alike character.
TEST(WindowTitleTest, UsesThePrecomposedMiddleDot) {
  EXPECT_EQ(windowTitle(std::string("1")), "Tavorin 1 \xC2\xB7 Einrichtung");
}

}  // namespace
}  // namespace tavorin::shell
