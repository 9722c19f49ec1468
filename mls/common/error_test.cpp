// Reasons of different families never compare equal, even with the same code.

#include "mls/common/error.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mls/common/reasons.h"
#include "mls/common/result.h"

namespace mls {
namespace {

// A second enumeration, in the testing family, whose first code equals that of
// RecordReason::unknown_version. It shows that the family, not the code, tells reasons apart.
enum class OtherReason : std::uint16_t { first, second };
constexpr ErrorFamily family_of(OtherReason) { return ErrorFamily::testing; }
const char* describe(OtherReason reason) { return reason == OtherReason::first ? "first" : "second"; }

TEST(Error, IsItsReasonAndNoOther) {
  // Both enumerators are code 0. A test passing here therefore proves that is() and operator==
  // compare families.
  static_assert(static_cast<std::uint16_t>(OtherReason::first) ==
                static_cast<std::uint16_t>(RecordReason::unknown_version));
  const Error error = fail(RecordReason::unknown_version);
  EXPECT_TRUE(error.is(RecordReason::unknown_version));
  EXPECT_FALSE(error.is(RecordReason::malformed));
  EXPECT_FALSE(error.is(OtherReason::first)) << "same code, another family";
  EXPECT_EQ(error, fail(RecordReason::unknown_version));
  EXPECT_FALSE(error == fail(OtherReason::first));
  std::ostringstream printed;
  printed << error;
  EXPECT_EQ(printed.str(), describe(RecordReason::unknown_version));
}

TEST(Result, CarriesTheErrorThroughTry) {
  // The failing Status of inner is returned by MLS_TRY and converts to Result<int>. outer
  // therefore never reaches return 1, and its error still matches OtherReason::second.
  const auto inner = []() -> Status { return fail(OtherReason::second); };
  const auto outer = [&inner]() -> Result<int> {
    MLS_TRY(inner());
    return 1;
  };
  const Result<int> result = outer();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), OtherReason::second);
}

}  // namespace
}  // namespace mls
