/*
 * Runs the engine binary once as a child process with its stdin, stdout and stderr on three pipes,
 * feeds it the whole input and collects both outputs until the engine closes them. Writing and
 * reading are interleaved in one poll loop, so an engine that fills its output pipe before reading
 * all its input cannot stall both sides. The run records whether all input was taken and how the
 * process ended. lines_of then cuts the collected stdout into lines for comparison.
 */
#include "tests/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace engine::testing {

namespace {

// Owns both ends of one pipe and closes whichever are still open on destruction; a closed or
// failed end holds -1. O_CLOEXEC keeps these descriptors out of the child except where dup2 places
// them on 0, 1 or 2, since dup2 clears the flag on the copy.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (pipe2(fd, O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
  }
  ~Pipe() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  // Marks the end as -1 after closing, so the destructor never closes it a second time and poll
  // ignores it.
  void close_end(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
};

}  // namespace

ProcessRun run_engine(const std::string& input) {
  ProcessRun run;
  // With SIGPIPE ignored, writing after the engine has closed its stdin fails with an error, which
  // is recorded as input_accepted = false instead of killing the test.
  std::signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
  char* argv[] = {const_cast<char*>(TAVORIN_CRYPTO_BINARY), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, TAVORIN_CRYPTO_BINARY, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn returns the defaults: empty outputs and exit_status -1.
  if (rc != 0) return run;
  // The parent drops the child's ends so that reads report end of file once the engine exits and
  // the engine sees end of file once all input is written.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);

  // Non-blocking writes return after a partial write, so the loop can go back to draining stdout
  // and stderr.
  fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) in.close_end(1);
  char buffer[1 << 16];
  // poll skips entries whose fd is negative, so each closed pipe drops out; the loop ends only
  // when both outputs have reached end of file.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // End of file or a read error closes that output for good.
      if (n <= 0) {
        (i == 0 ? out : err).close_end(0);
      } else {
        (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = write(in.fd[1], input.data() + written, input.size() - written);
      // EAGAIN and EINTR just wait for the next poll; any other error, such as EPIPE, means the
      // engine stopped reading.
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        run.input_accepted = false;
        in.close_end(1);
      } else if (n > 0) {
        written += static_cast<std::size_t>(n);
        if (written == input.size()) in.close_end(1);
      }
    }
  }
  // stdin still open after both outputs closed means the engine exited before taking all of its
  // input.
  if (in.fd[1] >= 0) {
    run.input_accepted = false;
    in.close_end(1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal death or any abnormal end gives -1.
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Splits on LF only; a trailing LF adds no empty last line, while an unterminated tail is kept.
// For "x\ny\n": "x" ends at 1, "y" ends at 3, and start becomes 4, the size, so two lines result.
std::vector<std::string> lines_of(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace engine::testing
