#pragma once
// The program entry's two roads, apart from any toolkit.

#include <string>
#include <vector>

#include "shell/core/platform/platform.h"

namespace tavorin::shell {

// With --find-apps: writes the Found apps list and returns 0 without starting
// the application. Otherwise: makes the one TavorinDelegate, starts the
// application with it and runs the event loop; returns 0 if the loop returns.
int runShell(const std::vector<std::string>& arguments, Platform& platform);

}  // namespace tavorin::shell
