#pragma once
// Where work runs, on the GLib main loop: one main queue drained by an idle
// source, timers on the main loop, and a thread pool for the background worker.

#include <deque>
#include <mutex>

#include <glib.h>

#include "shell/core/platform/dispatch.h"

namespace tavorin::shell::gtk {

class GlibDispatch final : public Dispatch {
 public:
  GlibDispatch();
  ~GlibDispatch() override;
  GlibDispatch(const GlibDispatch&) = delete;
  GlibDispatch& operator=(const GlibDispatch&) = delete;

  void asyncMain(Task task) override;
  void asyncMainAfter(std::chrono::milliseconds delay, Task task) override;
  void asyncBackground(Task task) override;

 private:
  static gboolean drainOne(gpointer data);

  std::mutex mutex_;
  std::deque<Task> mainQueue_;
  bool drainScheduled_ = false;
  GThreadPool* pool_ = nullptr;
};

}  // namespace tavorin::shell::gtk
