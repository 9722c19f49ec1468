#pragma once
// The Welcome view's style sheets. GTK's CSS reads a number only with a "."
// and drops a whole rule that holds "1,000", so every number here is written
// without the user's locale.

#include <string>

#include "shell/core/platform/ui.h"

namespace tavorin::shell::gtk {

struct WelcomeCss {
  std::string background;
  std::string title;
  std::string status;
  std::string spinner;
};

WelcomeCss welcomeCss(const WelcomeLayout& layout);

// "rgba(r,g,b,a)": each of red, green and blue from 0..1 to 0..255, alpha with
// three decimals; parts outside 0..1 are clamped.
std::string cssColor(const Color& color);

}  // namespace tavorin::shell::gtk
