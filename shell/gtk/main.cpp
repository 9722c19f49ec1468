// The program `Tavorin`: with --find-apps it prints the Found apps list and
// exits without touching GTK; otherwise the desktop shell starts.

#include <cstdio>
#include <string>
#include <vector>

#include "shell/core/run_shell.h"
#include "shell/core/switches.h"
#include "shell/gtk/gtk_platform.h"

int main(int argc, char** argv) {
  using namespace tavorin::shell;
  // The shell reads the whole command line as given; GTK's own options are
  // taken from a copy.
  const std::vector<std::string> arguments(argv, argv + argc);
  gtk::GtkPlatform platform(gtk::BundleInfo::ofRunningExecutable());
  if (!hasSwitch(arguments, findAppsSwitch)) {
    int gtkArgc = argc;
    char** gtkArgv = argv;
    if (!platform.startGui(gtkArgc, gtkArgv)) {
      std::fputs("Tavorin: no display to show the window on\n", stderr);
      return 1;
    }
  }
  return runShell(arguments, platform);
}
