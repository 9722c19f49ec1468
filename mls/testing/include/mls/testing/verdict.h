#pragma once

// What a row of a rules table expects of an operation: success, or failure
// for one named reason, so that a row cannot pass by failing for another.

#include <gtest/gtest.h>

#include <optional>

#include "mls/common/error.h"

namespace mls::testing {

struct Verdict {
  static Verdict accepted() { return Verdict{}; }
  template <Reason R>
  Verdict(R reason) : refusal(Error(reason)) {}  // NOLINT: rows name their reason

  std::optional<Error> refusal;

 private:
  Verdict() = default;
};

// Passes when `result` succeeded as expected, or failed for the expected reason.
template <class Result>
::testing::AssertionResult meets(const Result& result, const Verdict& expected) {
  if (result.ok() && !expected.refusal) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (result.ok()) return failure << "accepted; expected refusal: " << *expected.refusal;
  if (!expected.refusal) return failure << "refused: " << result.error();
  if (result.error() == *expected.refusal) return ::testing::AssertionSuccess();
  return failure << "refused: " << result.error() << "; expected: " << *expected.refusal;
}

}  // namespace mls::testing
