/*
 * Tests two start-up decisions with tables. decideTakeoverStep chooses, from an attempt number and
 * the count of other running instances, whether to start preparation, ask the others to quit and
 * retry, just retry, or give up as busy. preparationOutcome turns the Preparation script's result,
 * an exit status or a refused launch, into either starting the Setup application or a FailStep
 * carrying one of the texts messages.
 */
#include <gtest/gtest.h>

#include "shell/core/tests/case_name.h"

#include "shell/core/preparation.h"
#include "shell/core/takeover.h"
#include "shell/core/texts.h"

namespace tavorin::shell {
namespace {

// attempt counts tries from 0; others is how many other instances are running.
struct TakeoverCase {
  std::int64_t attempt;
  std::size_t others;
  TakeoverStep step;
};

class DecideTakeoverStepTest : public ::testing::TestWithParam<TakeoverCase> {};

TEST_P(DecideTakeoverStepTest, DecidesOneAttempt) {
  EXPECT_EQ(decideTakeoverStep(GetParam().attempt, GetParam().others), GetParam().step);
}

// Worked example with one other instance: attempt 115 is a multiple of 5 below 120, so it asks the
// others to quit; 119 only retries; 120 and anything beyond give up.
INSTANTIATE_TEST_SUITE_P(
    Attempts, DecideTakeoverStepTest,
    ::testing::Values(
        // No other instance wins over everything, even past the last attempt.
        TakeoverCase{0, 0, TakeoverStep::startPreparation},
        TakeoverCase{8, 0, TakeoverStep::startPreparation},
        TakeoverCase{120, 0, TakeoverStep::startPreparation},
        TakeoverCase{500, 0, TakeoverStep::startPreparation},
        // Quit requests at multiples of 5 below 120.
        TakeoverCase{0, 1, TakeoverStep::requestQuitAndRetry},
        TakeoverCase{5, 2, TakeoverStep::requestQuitAndRetry},
        TakeoverCase{115, 1, TakeoverStep::requestQuitAndRetry},
        TakeoverCase{1, 1, TakeoverStep::retry},
        TakeoverCase{4, 1, TakeoverStep::retry},
        TakeoverCase{119, 1, TakeoverStep::retry},
        // The last attempt gives up without a quit request, though divisible by 5.
        TakeoverCase{120, 1, TakeoverStep::failBusy},
        TakeoverCase{125, 3, TakeoverStep::failBusy},
        TakeoverCase{121, 1, TakeoverStep::failBusy}));

struct OutcomeCase {
  const char* name;
  // Either an exit status or a refused launch; the variant decides which message applies.
  PreparationResult result;
  std::optional<std::string_view> failure;  // none: the Setup application starts
};

class PreparationOutcomeTest : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(PreparationOutcomeTest, MapsTheScriptResult) {
  // The test checks the variant alternative first, so a wrong kind of step fails before the
  // message is compared.
  const PreparationStep step = preparationOutcome(GetParam().result);
  if (!GetParam().failure) {
    EXPECT_TRUE(std::holds_alternative<StartSetupStep>(step));
    return;
  }
  ASSERT_TRUE(std::holds_alternative<FailStep>(step));
  EXPECT_EQ(std::get<FailStep>(step).message, *GetParam().failure);
}

// Only status 0 starts Setup, status 3 reports a missing runtime, a refused launch has its own
// text, and any other status, including negative ones, reports incomplete software.
INSTANTIATE_TEST_SUITE_P(
    Results, PreparationOutcomeTest,
    ::testing::Values(
        OutcomeCase{"ready", PreparationExitStatus{0}, std::nullopt},
        OutcomeCase{"runtimeMissing", PreparationExitStatus{3}, texts::runtimeMissing},
        OutcomeCase{"status1", PreparationExitStatus{1}, texts::softwareIncomplete},
        OutcomeCase{"status2", PreparationExitStatus{2}, texts::softwareIncomplete},
        OutcomeCase{"status4", PreparationExitStatus{4}, texts::softwareIncomplete},
        OutcomeCase{"status127", PreparationExitStatus{127}, texts::softwareIncomplete},
        // A signal's number stands in for the status: SIGQUIT (3) reads as status 3.
        OutcomeCase{"signal3", PreparationExitStatus{3}, texts::runtimeMissing},
        OutcomeCase{"signal15", PreparationExitStatus{15}, texts::softwareIncomplete},
        OutcomeCase{"negative", PreparationExitStatus{-1}, texts::softwareIncomplete},
        OutcomeCase{"launchRefused", PreparationLaunchRefused{}, texts::preparationNotStarted}),
    CaseName());

}  // namespace
}  // namespace tavorin::shell
