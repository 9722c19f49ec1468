#pragma once
// One attempt of the Instance takeover: asking older running shells to quit
// and waiting for them before this one prepares.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavorin::shell {

// Our own bundle identifier. A constant of the program rather than a value read
// at run time, so that a damaged bundle cannot make us ask strangers to quit.
inline constexpr std::string_view ownBundleIdentifier = "app.tavorin.Tavorin";

inline constexpr std::int64_t takeoverLastAttempt = 120;
inline constexpr std::int64_t takeoverQuitPeriod = 5;
inline constexpr std::chrono::milliseconds takeoverAttemptDelay{1000};

enum class TakeoverStep {
  startPreparation,     // no other instance left
  failBusy,             // gave up: other instances are still running
  requestQuitAndRetry,  // ask every other instance to quit, then try again later
  retry,                // just try again later
};

// The decision for attempt `attempt` with `otherInstances` older shells found.
TakeoverStep decideTakeoverStep(std::int64_t attempt, std::size_t otherInstances);

}  // namespace tavorin::shell
