// The Welcome view's style sheets as GTK reads them, written where the user's
// locale has a decimal comma (as German has): a "1,000" would make GTK drop
// the whole rule and show its default light grey.

#include "shell/gtk/welcome_css.h"

#include <gtest/gtest.h>

#include "shell/core/testing/decimal_comma_locale.h"

namespace tavorin::shell::gtk {
namespace {

TEST(WelcomeCss, NumbersStayMachineReadableUnderADecimalCommaLocale) {
  const testing::DecimalCommaLocale locale;
  ASSERT_TRUE(locale.active());

  const WelcomeCss css = welcomeCss(WelcomeLayout{});
  EXPECT_EQ(css.background, "* { background-color: rgba(15,19,26,1.000); }");
  EXPECT_EQ(css.title,
            "* { color: rgba(255,255,255,1.000); font-size: 30px; font-weight: bold; }");
  EXPECT_EQ(css.status, "* { color: rgba(199,199,199,1.000); font-size: 16px; }");
  EXPECT_EQ(css.spinner, "* { color: rgba(199,199,199,1.000); }");

  struct Case {
    Color color;
    const char* css;
  };
  for (const Case& c : {Case{{0.5, 0.25, 0.0, 0.5}, "rgba(128,64,0,0.500)"},
                        Case{{-1.0, 2.0, 0.999, 0.0626}, "rgba(0,255,255,0.063)"},
                        Case{{0.0, 0.0, 0.0, 7.5}, "rgba(0,0,0,1.000)"}}) {
    EXPECT_EQ(cssColor(c.color), c.css);
  }
}

}  // namespace
}  // namespace tavorin::shell::gtk
