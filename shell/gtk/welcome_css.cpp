#include "shell/gtk/welcome_css.h"

#include <algorithm>
#include <cmath>

#include "shell/core/machine_number.h"

namespace tavorin::shell::gtk {

namespace {

std::string pixelsText(double points) { return integerText(std::lround(points)) + "px"; }

}  // namespace

std::string cssColor(const Color& color) {
  const auto channel = [](double part) {
    return integerText(std::lround(std::clamp(part, 0.0, 1.0) * 255.0));
  };
  return "rgba(" + channel(color.red) + "," + channel(color.green) + "," + channel(color.blue) +
         "," + fixedText(std::clamp(color.alpha, 0.0, 1.0), 3) + ")";
}

WelcomeCss welcomeCss(const WelcomeLayout& layout) {
  WelcomeCss css;
  css.background = "* { background-color: " + cssColor(layout.background) + "; }";
  css.title = "* { color: " + cssColor(layout.titleColor) +
              "; font-size: " + pixelsText(layout.titleFontSize) + "; font-weight: bold; }";
  css.status = "* { color: " + cssColor(layout.statusColor) +
               "; font-size: " + pixelsText(layout.statusFontSize) + "; }";
  // The theme draws the spinner in its text colour, which is dark; the status
  // colour keeps it visible on the dark background.
  css.spinner = "* { color: " + cssColor(layout.statusColor) + "; }";
  return css;
}

}  // namespace tavorin::shell::gtk
