// The Instance takeover under --installer-start and the outcomes of the
// Preparation script.

#include "shell/core/takeover.h"
#include "shell/core/tests/case_name.h"
#include "shell/core/tests/delegate_fixture.h"

namespace tavorin::shell::testing {
namespace {

using TakeoverTest = DelegateTest;

// Counts the launched processes that run the preparation shell, so a test can show that the script
// ran at most once.
int preparationRuns(FakePlatform& fake) {
  int runs = 0;
  for (std::size_t i = 0; i < fake.processCount(); ++i) {
    if (fake.process(i).details.executable == preparationShell) ++runs;
  }
  return runs;
}

// Gives 0, 5, …, 115, which is 24 times: a quit request every five seconds from the start. At 120
// the busy alert comes instead of another request.
std::vector<double> everyFifthSecondBelow120() {
  std::vector<double> times;
  for (int attempt = 0; attempt <= 115; attempt += 5) times.push_back(attempt);
  return times;
}

// The own process identifier, an ended instance and another bundle identifier are all left out, so
// no older instance remains. No quit request is sent, no retry step is queued, and the script runs
// once the background work runs.
TEST_F(TakeoverTest, NoOtherInstancePreparesAtOnce) {
  // Our own entry and an instance that has already ended do not count.
  InstanceState& self = fake.addInstance(fake.ownProcessIdentifier, std::string(ownBundleIdentifier));
  InstanceState& ended = fake.addInstance(7, std::string(ownBundleIdentifier));
  ended.terminated = true;
  fake.addInstance(8, "com.other.app");
  start({"--installer-start"});

  EXPECT_EQ(fake.welcome->statusText, texts::statusTakingOver);
  EXPECT_TRUE(self.quitRequestsAt.empty());
  EXPECT_EQ(self.terminatedQueries, 0);
  EXPECT_TRUE(ended.quitRequestsAt.empty());
  EXPECT_EQ(fake.pendingMainSteps(), 0u);  // no further attempt
  fake.runBackground();
  EXPECT_EQ(preparationRuns(fake), 1);
}

// Quit requests go out at 0 and 5. The older instance is gone at 7, and the check at second 8
// starts preparation from the background. No request or second run follows over the next 200
// seconds.
TEST_F(TakeoverTest, OlderInstanceLeavingBeforeAttempt8HandsOver) {
  InstanceState& older = fake.addInstance(100, std::string(ownBundleIdentifier));
  start({"--installer-start"});

  fake.advance(7);
  EXPECT_EQ(preparationRuns(fake), 0);
  older.terminated = true;
  fake.advance(1);
  EXPECT_EQ(preparationRuns(fake), 1);
  EXPECT_EQ(fake.process(0).launchedFrom, Context::background);

  fake.advance(200);
  EXPECT_EQ(older.quitRequestsAt, (std::vector<double>{0, 5}));
  EXPECT_EQ(preparationRuns(fake), 1);
  EXPECT_TRUE(fake.modalAlerts.empty());
}

// A quit at 60 seconds is refused because the instance counts as preparing the whole time. No
// alert appears up to 119 seconds. At 120 the busy alert shows and the spinner stops, no script
// runs, and the older instance is never forced to end.
TEST_F(TakeoverTest, OlderInstanceThatNeverLeavesEndsInTheBusyAlertAtAttempt120) {
  InstanceState& older = fake.addInstance(100, std::string(ownBundleIdentifier));
  start({"--installer-start"});

  // Preparing all along: quitting is refused.
  fake.advance(60);
  fake.requestQuit();
  EXPECT_EQ(fake.terminateReplies, std::vector<TerminateReply>{TerminateReply::cancel});
  fake.modalAlerts.clear();
  fake.terminateReplies.clear();

  fake.advance(59);
  EXPECT_TRUE(fake.modalAlerts.empty());
  fake.advance(1);
  EXPECT_EQ(older.quitRequestsAt, everyFifthSecondBelow120());
  expectOneFailureAlert(texts::takeoverBusy);
  EXPECT_EQ(fake.modalAlerts[0].at, 120);
  EXPECT_FALSE(fake.welcome->spinnerAnimating);
  EXPECT_EQ(preparationRuns(fake), 0);
  EXPECT_FALSE(older.terminated);  // never forced
}

// Each round sends requests in the reported order, 100 before 200. The first instance leaves at 5,
// after its second request, so only 200 gets the request at 10. Preparation starts once 200 is
// gone, which the check at 11 sees.
TEST_F(TakeoverTest, EachOlderInstanceGetsItsOwnQuitRequestInReportedOrder) {
  InstanceState& first = fake.addInstance(100, std::string(ownBundleIdentifier));
  InstanceState& second = fake.addInstance(200, std::string(ownBundleIdentifier));
  start({"--installer-start"});
  fake.advance(5);
  first.terminated = true;
  fake.advance(5);
  second.terminated = true;
  fake.advance(1);

  EXPECT_EQ(first.quitRequestsAt, (std::vector<double>{0, 5}));
  EXPECT_EQ(second.quitRequestsAt, (std::vector<double>{0, 5, 10}));
  std::vector<std::string> order;
  for (const std::string& call : fake.calls) {
    if (call.starts_with("quit request")) order.push_back(call);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"quit request 100", "quit request 200",
                                             "quit request 100", "quit request 200",
                                             "quit request 200"}));
  EXPECT_EQ(preparationRuns(fake), 1);
}

// Fields: the script's behaviour, whether the bundle has its resource folder, and the expected
// failure text, if any.
struct OutcomeCase {
  const char* name;
  ProcessBehaviour script;
  bool hasResources;
  std::optional<std::string_view> failure;  // none: the Setup application starts
};

class PreparationScenarioTest : public DelegateTest,
                                public ::testing::WithParamInterface<OutcomeCase> {};

// Resetting the resources leaves the resource folder absent. On success the second process is the
// Setup application. On failure there is exactly one alert, the spinner has stopped before the
// alert call, and at most the script itself was launched.
TEST_P(PreparationScenarioTest, ScriptResultDecidesTheNextStep) {
  fake.programs[preparationShell] = GetParam().script;
  if (!GetParam().hasResources) fake.resources.reset();
  start();
  fake.settle();

  if (!GetParam().failure) {
    EXPECT_TRUE(fake.modalAlerts.empty());
    ASSERT_EQ(fake.processCount(), 2u);
    EXPECT_EQ(fake.process(1).details.executable, setupPython);
    return;
  }
  expectOneFailureAlert(*GetParam().failure);
  EXPECT_FALSE(fake.welcome->spinnerAnimating);
  // The spinner stops before the alert shows.
  const auto stop = std::find(fake.calls.begin(), fake.calls.end(), "spinner.stop");
  const auto alert = std::find(fake.calls.begin(), fake.calls.end(), "alert Tavorin einrichten");
  EXPECT_LT(stop, alert);
  EXPECT_LE(fake.processCount(), 1u);  // no Setup application
}

// Exit 0 goes on to the Setup application, exit 3 maps to runtimeMissing and exit 1 to
// softwareIncomplete. A refused launch or a missing resource folder both give
// preparationNotStarted.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PreparationScenarioTest,
    ::testing::Values(
        OutcomeCase{"ready", {false, 0}, true, std::nullopt},
        OutcomeCase{"runtimeMissing", {false, 3}, true, texts::runtimeMissing},
        OutcomeCase{"failed", {false, 1}, true, texts::softwareIncomplete},
        OutcomeCase{"bashMissing", {true, std::nullopt}, true, texts::preparationNotStarted},
        // Reported rather than waiting forever with quitting refused.
        OutcomeCase{"noResourceFolder", {false, 0}, false, texts::preparationNotStarted}),
    CaseName());

// The script is passed prepare.sh and the client folder, both inside the bundle's Resources. It
// has no working folder, both of its outputs are discarded, and it is launched from the background
// context.
TEST_F(TakeoverTest, ScriptIsRunAsDescribedOffTheMainThread) {
  fake.programs[preparationShell] = ProcessBehaviour{false, 0};
  start();
  fake.settle();
  const ProcessState& script = fake.process(0);
  EXPECT_EQ(script.details.arguments,
            (std::vector<std::string>{"/Applications/Tavorin.app/Contents/Resources/prepare.sh",
                                      "/Applications/Tavorin.app/Contents/Resources/client"}));
  EXPECT_FALSE(script.details.workingFolder);
  EXPECT_TRUE(std::holds_alternative<NullDevice>(script.details.standardOutput));
  EXPECT_TRUE(std::holds_alternative<NullDevice>(script.details.standardError));
  EXPECT_EQ(script.launchedFrom, Context::background);
}

}  // namespace
}  // namespace tavorin::shell::testing
