/*
 * Maps how the Preparation script ended to the next step. A refused launch fails with the
 * not-started text, status 0 starts Setup, status 3 reports the missing runtime, and every other
 * status, signal numbers included, is an incomplete install.
 */
#include "shell/core/preparation.h"

#include "shell/core/texts.h"

namespace tavorin::shell {

namespace {
constexpr int readyStatus = 0;
constexpr int runtimeMissingStatus = 3;
}  // namespace

PreparationStep preparationOutcome(const PreparationResult& result) {
  const auto* ended = std::get_if<PreparationExitStatus>(&result);
  if (ended == nullptr) {
    return FailStep{texts::preparationNotStarted};
  }
  switch (ended->terminationStatus) {
    case readyStatus:
      return StartSetupStep{};
    case runtimeMissingStatus:
      return FailStep{texts::runtimeMissing};
    default:
      return FailStep{texts::softwareIncomplete};
  }
}

}  // namespace tavorin::shell
