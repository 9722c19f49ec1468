#pragma once
// Puts the process's numeric locale (LC_NUMERIC, which printf consults) into
// one that writes a decimal comma, as GTK does for a German user. The locale
// is made with localedef into a temporary folder of its own, so the machine
// needs no German locale, only localedef and its character maps (Debian's
// "locales"). The "C" locale is back when the object goes.

#include <string>

#include <gtest/gtest.h>

namespace tavorin::shell::testing {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale();
  ~DecimalCommaLocale();
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // Success once printf writes 0.5 as "0,5"; otherwise what went wrong.
  ::testing::AssertionResult active() const;

 private:
  std::string folder_;
  std::string problem_;
};

}  // namespace tavorin::shell::testing
