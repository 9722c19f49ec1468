// Before the Setup application starts: the Instance takeover and the
// Preparation script.

#include "shell/core/delegate/tavorin_delegate.h"
#include "shell/core/paths.h"
#include "shell/core/preparation.h"
#include "shell/core/takeover.h"
#include "shell/core/texts.h"

namespace tavorin::shell {

namespace {

constexpr std::string_view preparationShell = "/bin/bash";
constexpr std::string_view preparationScript = "prepare.sh";
constexpr std::string_view preparationClient = "client";

// Blocks until the script has ended. A bundle without a resource folder counts
// as a script that could not be started: waiting forever with quitting refused
// would leave the user no way out.
PreparationResult runPreparationScript(Platform& platform) {
  const std::optional<std::string> resources = platform.bundle().resourceFolder();
  if (!resources) {
    return PreparationLaunchRefused{};
  }
  ProcessLaunch details;
  details.executable = std::string(preparationShell);
  details.arguments = {joinPath(*resources, preparationScript),
                    joinPath(*resources, preparationClient)};
  details.standardOutput = NullDevice{};
  details.standardError = NullDevice{};
  const std::unique_ptr<Process> script = platform.processes().makeProcess(details);
  if (!script->launch()) {
    return PreparationLaunchRefused{};
  }
  script->waitUntilExit();
  return PreparationExitStatus{script->terminationStatus()};
}

}  // namespace

void TavorinDelegate::resumeAfterPreviousSetup(std::int64_t attempt) {
  RunningApplications& running = platform_.runningApplications();
  const std::int64_t self = running.currentProcessIdentifier();
  std::vector<std::unique_ptr<RunningApplication>> others;
  for (auto& instance : running.withBundleIdentifier(ownBundleIdentifier)) {
    // Our own entry is dropped without asking whether it has ended.
    if (instance->processIdentifier() == self || instance->isTerminated()) {
      continue;
    }
    others.push_back(std::move(instance));
  }

  switch (decideTakeoverStep(attempt, others.size())) {
    case TakeoverStep::startPreparation:
      platform_.dispatch().asyncBackground([this] { prepare(); });
      return;
    case TakeoverStep::failBusy:
      fail(texts::takeoverBusy);
      return;
    case TakeoverStep::requestQuitAndRetry:
      for (const auto& other : others) {
        other->terminate();
      }
      break;
    case TakeoverStep::retry:
      break;
  }
  platform_.dispatch().asyncMainAfter(takeoverAttemptDelay,
                                      [this, attempt] { resumeAfterPreviousSetup(attempt + 1); });
}

void TavorinDelegate::prepare() {
  const PreparationStep step = preparationOutcome(runPreparationScript(platform_));
  platform_.dispatch().asyncMain([this, step] {
    if (const auto* failure = std::get_if<FailStep>(&step)) {
      fail(failure->message);
    } else {
      startSetup();
    }
  });
}

}  // namespace tavorin::shell
