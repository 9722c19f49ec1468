#include "mls/common/secret.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace mls {
namespace {

// A copy of key material is made only through clone(), never by accident.
static_assert(!std::is_copy_constructible_v<Secret>);
static_assert(!std::is_copy_assignable_v<Secret>);
static_assert(std::is_nothrow_move_constructible_v<Secret>);
static_assert(std::is_nothrow_move_assignable_v<Secret>);

TEST(Secret, CloneIsAnEqualBufferOfItsOwnAndAMoveLeavesNothingBehind) {
  Secret original(Bytes{1, 2, 3});
  const Secret copy = original.clone();
  EXPECT_TRUE(copy == original);
  EXPECT_NE(copy.data(), original.data());

  Secret moved(std::move(original));
  EXPECT_TRUE(moved == copy);
  EXPECT_TRUE(original.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
}

}  // namespace
}  // namespace mls
