/*
 * Formats numbers with std::to_chars, which ignores the locale, so the separator is always ".".
 * The 24-character integer buffer holds any 64-bit value; the fixed form yields empty text when
 * to_chars reports an error.
 */
#include "shell/core/machine_number.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace tavorin::shell {

std::string integerText(std::int64_t value) {
  std::array<char, 24> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string fixedText(double value, int fractionDigits) {
  // Enough for any double up to 1e308 in fixed notation with 17 decimals.
  std::array<char, 340> text{};
  // Digit counts are clamped into 0 to 17: -3 gives 0, 25 gives 17.
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, std::clamp(fractionDigits, 0, 17));
  if (result.ec != std::errc{}) {
    return {};
  }
  return std::string(text.data(), result.ptr);
}

}  // namespace tavorin::shell
