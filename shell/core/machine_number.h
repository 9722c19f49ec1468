#pragma once
// Numbers written for a machine to read (CSS, scripts, URLs, file names).
// Never through printf or streams: once GTK has set up the user's locale,
// "%.3f" writes 1,000 under a German one, and CSS drops the whole rule.

#include <cstdint>
#include <string>

namespace tavorin::shell {

// Decimal digits, a leading "-" when negative; nothing else.
std::string integerText(std::int64_t value);

// Fixed notation with exactly `fractionDigits` digits after a "." (0 to 17).
std::string fixedText(double value, int fractionDigits);

}  // namespace tavorin::shell
