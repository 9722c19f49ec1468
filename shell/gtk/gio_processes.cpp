#include "shell/gtk/gio_processes.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <signal.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tavorin::shell::gtk {

namespace {

constexpr std::size_t readChunkBytes = 64 * 1024;

class FdPipe final : public Pipe {
 public:
  FdPipe() {
    int fds[2] = {-1, -1};
    if (g_unix_open_pipe(fds, FD_CLOEXEC, nullptr)) {
      readEnd_ = fds[0];
      writeEnd_ = fds[1];
    }
  }

  ~FdPipe() override {
    setReadabilityHandler(nullptr);
    if (readEnd_ >= 0) close(readEnd_);
    closeWriteEnd();
  }

  void setReadabilityHandler(std::function<void()> handler) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    if (!handler_ && watch_ != 0) {
      g_source_remove(watch_);
      watch_ = 0;
    } else if (handler_ && watch_ == 0 && readEnd_ >= 0) {
      watch_ = g_unix_fd_add(readEnd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                             &FdPipe::onReadable, this);
    }
  }

  std::string availableData() override {
    if (readEnd_ < 0) return {};
    std::string chunk(readChunkBytes, '\0');
    ssize_t got = 0;
    do {
      got = read(readEnd_, chunk.data(), chunk.size());
    } while (got < 0 && errno == EINTR);
    chunk.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return chunk;
  }

  // The child gets a duplicate of the writing end; ours is closed after the
  // launch so that the reading end sees the end of data when the child ends.
  int writeEnd() const { return writeEnd_; }
  void closeWriteEnd() {
    if (writeEnd_ >= 0) {
      close(writeEnd_);
      writeEnd_ = -1;
    }
  }

 private:
  static gboolean onReadable(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
    auto* self = static_cast<FdPipe*>(data);
    std::function<void()> handler;
    {
      std::lock_guard lock(self->mutex_);
      handler = self->handler_;
    }
    if (handler) {
      // The handler may replace or remove itself; the copy keeps it alive.
      handler();
    }
    std::lock_guard lock(self->mutex_);
    if (!self->handler_) {
      self->watch_ = 0;
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  std::mutex mutex_;
  std::function<void()> handler_;
  guint watch_ = 0;
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

class GioProcess final : public Process {
 public:
  explicit GioProcess(const ProcessLaunch& details) : details_(details) {}

  ~GioProcess() override {
    if (process_ != nullptr) g_object_unref(process_);
  }

  void setTerminationHandler(std::function<void()> handler) override {
    terminationHandler_ = std::move(handler);
  }

  bool launch() override {
    // Standard input is inherited, as the shell asks (GSubprocess's own
    // default would be the null device).
    int flags = G_SUBPROCESS_FLAGS_STDIN_INHERIT;
    if (std::holds_alternative<NullDevice>(details_.standardOutput)) {
      flags |= G_SUBPROCESS_FLAGS_STDOUT_SILENCE;
    }
    if (std::holds_alternative<NullDevice>(details_.standardError)) {
      flags |= G_SUBPROCESS_FLAGS_STDERR_SILENCE;
    }
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(flags));
    FdPipe* outputPipe = attachPipe(launcher, details_.standardOutput, true);
    FdPipe* errorPipe = attachPipe(launcher, details_.standardError, false);
    if (details_.workingFolder) {
      g_subprocess_launcher_set_cwd(launcher, details_.workingFolder->c_str());
    }

    std::vector<const gchar*> argv;
    argv.push_back(details_.executable.c_str());
    for (const std::string& argument : details_.arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    GError* error = nullptr;
    process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    for (FdPipe* pipe : {outputPipe, errorPipe}) {
      if (pipe != nullptr) pipe->closeWriteEnd();
    }
    if (process_ == nullptr) {
      g_clear_error(&error);
      return false;
    }
    if (terminationHandler_) {
      // The callback runs on the thread-default context of the launching
      // thread; the shell launches the Setup application on the main thread.
      g_subprocess_wait_async(process_, nullptr, &GioProcess::onEnded,
                              new std::function<void()>(terminationHandler_));
    }
    return true;
  }

  void waitUntilExit() override {
    if (process_ != nullptr) g_subprocess_wait(process_, nullptr, nullptr);
  }

  int terminationStatus() const override {
    if (process_ == nullptr) return 0;
    if (g_subprocess_get_if_signaled(process_)) return g_subprocess_get_term_sig(process_);
    return g_subprocess_get_exit_status(process_);
  }

  // GSubprocess forgets the process id once the child has been reaped.
  bool isRunning() const override {
    return process_ != nullptr && g_subprocess_get_identifier(process_) != nullptr;
  }

  // GSubprocess never signals a reaped child, so a reused id is safe.
  void terminate() override {
    if (process_ != nullptr) g_subprocess_send_signal(process_, SIGTERM);
  }

 private:
  // Hands the child a duplicate of the pipe's writing end; returns the pipe.
  static FdPipe* attachPipe(GSubprocessLauncher* launcher, const OutputStream& stream,
                            bool isOutput) {
    const auto* pipe = std::get_if<std::reference_wrapper<Pipe>>(&stream);
    if (pipe == nullptr) return nullptr;
    auto* fdPipe = dynamic_cast<FdPipe*>(&pipe->get());
    if (fdPipe == nullptr || fdPipe->writeEnd() < 0) return nullptr;
    // The launcher closes the duplicate once it is freed.
    const int duplicate = fcntl(fdPipe->writeEnd(), F_DUPFD_CLOEXEC, 3);
    if (duplicate < 0) return nullptr;
    if (isOutput) {
      g_subprocess_launcher_take_stdout_fd(launcher, duplicate);
    } else {
      g_subprocess_launcher_take_stderr_fd(launcher, duplicate);
    }
    return fdPipe;
  }

  static void onEnded(GObject* /*source*/, GAsyncResult* /*result*/, gpointer data) {
    auto* handler = static_cast<std::function<void()>*>(data);
    (*handler)();
    delete handler;
  }

  ProcessLaunch details_;
  GSubprocess* process_ = nullptr;
  std::function<void()> terminationHandler_;
};

}  // namespace

std::unique_ptr<Pipe> GioProcesses::makePipe() { return std::make_unique<FdPipe>(); }

std::unique_ptr<Process> GioProcesses::makeProcess(const ProcessLaunch& details) {
  return std::make_unique<GioProcess>(details);
}

}  // namespace tavorin::shell::gtk
