#include "shell/gtk/glib_dispatch.h"

namespace tavorin::shell::gtk {

namespace {

void runBackgroundTask(gpointer data, gpointer /*poolData*/) {
  auto* task = static_cast<Task*>(data);
  (*task)();
  delete task;
}

gboolean runTimedTask(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<Task*>(data); }

}  // namespace

GlibDispatch::GlibDispatch()
    // Not exclusive and unbounded: every background task gets a thread at once,
    // so a task that blocks never holds up another.
    : pool_(g_thread_pool_new(&runBackgroundTask, nullptr, -1, FALSE, nullptr)) {}

GlibDispatch::~GlibDispatch() { g_thread_pool_free(pool_, FALSE, FALSE); }

void GlibDispatch::asyncMain(Task task) {
  std::lock_guard lock(mutex_);
  mainQueue_.push_back(std::move(task));
  if (!drainScheduled_) {
    drainScheduled_ = true;
    // g_idle_add may be called from any thread and always defers.
    g_idle_add_full(G_PRIORITY_DEFAULT, &GlibDispatch::drainOne, this, nullptr);
  }
}

// One step per dispatch, so window events interleave with queued steps. While
// a step runs a modal alert (a nested loop), GLib does not re-enter this
// source, so the steps queued behind it wait until the alert has ended.
gboolean GlibDispatch::drainOne(gpointer data) {
  auto* self = static_cast<GlibDispatch*>(data);
  Task task;
  {
    std::lock_guard lock(self->mutex_);
    if (self->mainQueue_.empty()) {
      self->drainScheduled_ = false;
      return G_SOURCE_REMOVE;
    }
    task = std::move(self->mainQueue_.front());
    self->mainQueue_.pop_front();
  }
  task();
  std::lock_guard lock(self->mutex_);
  if (self->mainQueue_.empty()) {
    self->drainScheduled_ = false;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void GlibDispatch::asyncMainAfter(std::chrono::milliseconds delay, Task task) {
  const auto milliseconds = static_cast<guint>(delay.count() < 0 ? 0 : delay.count());
  g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, &runTimedTask, new Task(std::move(task)),
                     &deleteTask);
}

void GlibDispatch::asyncBackground(Task task) {
  g_thread_pool_push(pool_, new Task(std::move(task)), nullptr);
}

}  // namespace tavorin::shell::gtk
