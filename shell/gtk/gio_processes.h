#pragma once
// Child processes with GSubprocess: the Preparation script and the Setup
// application.

#include <memory>

#include "shell/core/platform/process.h"

namespace tavorin::shell::gtk {

class GioProcesses final : public Processes {
 public:
  // A pipe of our own (not GSubprocess's), so that it exists before the
  // process, as the shell expects. Its readability handler runs on the main
  // loop.
  std::unique_ptr<Pipe> makePipe() override;
  std::unique_ptr<Process> makeProcess(const ProcessLaunch& details) override;
};

}  // namespace tavorin::shell::gtk
