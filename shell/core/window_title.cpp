/*
 * Builds the window title from the bundle's version value, using a fixed title when the value is
 * missing, not text, or empty.
 */
#include "shell/core/window_title.h"

#include "shell/core/texts.h"

namespace tavorin::shell {

std::string windowTitle(const InfoValue& version) {
  const auto* text = std::get_if<std::string>(&version);
  if (text == nullptr || text->empty()) {
    return std::string(texts::titleWithoutVersion);
  }
  std::string title(texts::titleHead);
  title += *text;
  title += texts::titleTail;
  return title;
}

}  // namespace tavorin::shell
