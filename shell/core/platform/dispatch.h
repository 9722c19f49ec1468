#pragma once
// Where work runs. The shell's state lives on the main thread; the only other
// places are one background worker and the platform's own reader and process
// queues, which hand their results back through asyncMain.

#include <chrono>
#include <functional>

namespace tavorin::shell {

using Task = std::function<void()>;

class Dispatch {
 public:
  virtual ~Dispatch() = default;

  // Runs `task` on the main thread after the current step, in posting order.
  // May be called from any thread.
  virtual void asyncMain(Task task) = 0;

  // Runs `task` on the main thread once `delay` has passed. Main thread only.
  virtual void asyncMainAfter(std::chrono::milliseconds delay, Task task) = 0;

  // Runs `task` on a background worker of user-initiated priority, where it
  // may block. May be called from any thread.
  virtual void asyncBackground(Task task) = 0;
};

}  // namespace tavorin::shell
