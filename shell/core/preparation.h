#pragma once
// What follows the Preparation script: the Setup application or a failure.

#include <string_view>
#include <variant>

namespace tavorin::shell {

// The script could not be run at all.
struct PreparationLaunchRefused {};
// The script ended; for a process ended by a signal, the signal's number.
struct PreparationExitStatus {
  int terminationStatus;
};
using PreparationResult = std::variant<PreparationLaunchRefused, PreparationExitStatus>;

struct StartSetupStep {};
struct FailStep {
  std::string_view message;
};
using PreparationStep = std::variant<StartSetupStep, FailStep>;

// Status 0 starts the Setup application; 3 means the bundled runtime is
// missing or unfit; everything else is a failed preparation.
PreparationStep preparationOutcome(const PreparationResult& result);

}  // namespace tavorin::shell
