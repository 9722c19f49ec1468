// Numbers for machines keep their "." and their plain digits whatever the
// user's locale: the test runs them where printf writes a decimal comma.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "shell/core/machine_number.h"
#include "shell/core/testing/decimal_comma_locale.h"

namespace tavorin::shell {
namespace {

TEST(MachineNumberTest, IgnoresADecimalCommaLocale) {
  const testing::DecimalCommaLocale locale;
  ASSERT_TRUE(locale.active());

  struct Fixed {
    double value;
    int digits;
    const char* text;
  };
  for (const Fixed& c : {Fixed{1.0, 3, "1.000"}, Fixed{0.78, 3, "0.780"},
                         Fixed{-0.0625, 4, "-0.0625"}, Fixed{1234567.25, 2, "1234567.25"}}) {
    EXPECT_EQ(fixedText(c.value, c.digits), c.text) << c.value << " with " << c.digits;
  }

  struct Integer {
    std::int64_t value;
    const char* text;
  };
  for (const Integer& c : {Integer{0, "0"}, Integer{8765, "8765"}, Integer{1234567, "1234567"},
                           Integer{std::numeric_limits<std::int64_t>::min(),
                                   "-9223372036854775808"}}) {
    EXPECT_EQ(integerText(c.value), c.text);
  }
}

}  // namespace
}  // namespace tavorin::shell
