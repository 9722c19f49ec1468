/*
 * Compares every argument with plain equality, so an argument such as --preview=1 or --PREVIEW
 * does not count as the switch.
 */
#include "shell/core/switches.h"

#include <algorithm>

namespace tavorin::shell {

bool hasSwitch(const std::vector<std::string>& arguments, std::string_view switchText) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [switchText](const std::string& argument) { return argument == switchText; });
}

}  // namespace tavorin::shell
