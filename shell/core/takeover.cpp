/*
 * Checks in order: no other instances always wins, attempt 120 or later gives up, and attempts 0,
 * 5, 10 and so on also ask the others to quit.
 */
#include "shell/core/takeover.h"

namespace tavorin::shell {

TakeoverStep decideTakeoverStep(std::int64_t attempt, std::size_t otherInstances) {
  if (otherInstances == 0) {
    return TakeoverStep::startPreparation;
  }
  if (attempt >= takeoverLastAttempt) {
    return TakeoverStep::failBusy;
  }
  if (attempt % takeoverQuitPeriod == 0) {
    return TakeoverStep::requestQuitAndRetry;
  }
  return TakeoverStep::retry;
}

}  // namespace tavorin::shell
