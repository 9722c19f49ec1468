#include "shell/core/run_shell.h"

#include "shell/core/delegate/tavorin_delegate.h"
#include "shell/core/found_apps.h"
#include "shell/core/switches.h"

namespace tavorin::shell {

int runShell(const std::vector<std::string>& arguments, Platform& platform) {
  if (hasSwitch(arguments, findAppsSwitch)) {
    platform.standardOutput().write(foundAppsLine(platform.workspace()));
    return 0;
  }
  // Lives for the whole event loop; the application only refers to it.
  TavorinDelegate delegate(arguments, platform);
  Application& application = platform.application();
  application.setDelegate(delegate);
  application.setActivationPolicyRegular();
  application.run();
  return 0;
}

}  // namespace tavorin::shell
