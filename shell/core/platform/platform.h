#pragma once
// Everything the shell asks of its platform. One implementation per toolkit;
// tests use the fake in shell/core/testing.
//
// Threads: the shell calls the platform on the main thread, except for
// Dispatch, Processes, Process, Pipe and Bundle::resourceFolder, which it may
// also call from its background worker or the platform's reader queue.

#include "shell/core/platform/application.h"
#include "shell/core/platform/dispatch.h"
#include "shell/core/platform/process.h"
#include "shell/core/platform/system.h"
#include "shell/core/platform/ui.h"
#include "shell/core/platform/web_view.h"

namespace tavorin::shell {

class Platform {
 public:
  virtual ~Platform() = default;
  virtual Dispatch& dispatch() = 0;
  virtual Application& application() = 0;
  virtual Ui& ui() = 0;
  virtual Processes& processes() = 0;
  virtual Bundle& bundle() = 0;
  virtual FileManager& fileManager() = 0;
  virtual Workspace& workspace() = 0;
  virtual RunningApplications& runningApplications() = 0;
  virtual StandardOutput& standardOutput() = 0;
};

}  // namespace tavorin::shell
