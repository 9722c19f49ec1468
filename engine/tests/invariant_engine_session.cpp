/*
 * Runs the engine binary with its standard input, output and error on pipes and talks to it a line
 * at a time. exchange writes a request, then read_until_line polls output and error together into
 * out_ and err_ until out_ holds an LF or both end; bytes past that LF wait in out_. finish closes
 * the input, drains both streams and reaps the child, and the destructor kills and reaps any child
 * still running. A failed pipe or spawn leaves pid_ at -1, so started() is false.
 */
#include "tests/invariant_engine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace engine::testing {

RawSession::RawSession() {
  // Ignored, a write to an engine that has exited fails instead of killing the test, and exchange
  // stops writing.
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  char* argv[] = {const_cast<char*>(TAVORIN_CRYPTO_BINARY), nullptr};
  // The environment goes along, so sanitizer options reach the engine.
  if (posix_spawn(&pid_, TAVORIN_CRYPTO_BINARY, &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends so reads see end of file once the engine exits; a kept write
  // end would leave poll waiting forever.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
}

RawSession::~RawSession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, out_fd_, err_fd_}) {
    if (fd >= 0) close(fd);
  }
}

void RawSession::read_until_line() {
  char buffer[1 << 16];
  while (out_.find('\n') == std::string::npos && (out_fd_ >= 0 || err_fd_ >= 0)) {
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // A hung-up or failed stream is read too: read then gives 0 or less and the stream is
      // closed, which is how the loop ends.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      int& fd = i == 0 ? out_fd_ : err_fd_;
      if (n <= 0) {
        close(fd);
        fd = -1;
      } else {
        (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
}

std::string RawSession::exchange(const std::string& line) {
  std::size_t done = 0;
  while (in_ >= 0 && done < line.size()) {
    const ssize_t n = write(in_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  read_until_line();
  const std::size_t lf = out_.find('\n');
  // With no LF the whole rest is the reply, empty once the engine has ended silently.
  const std::size_t n = lf == std::string::npos ? out_.size() : lf + 1;
  std::string reply = out_.substr(0, n);
  out_.erase(0, n);
  return reply;
}

RawSession::End RawSession::finish() {
  End end;
  if (in_ >= 0) close(in_);
  in_ = -1;
  end.more_out = std::move(out_);
  out_.clear();
  while (out_fd_ >= 0 || err_fd_ >= 0) {
    read_until_line();
    end.more_out += out_;
    out_.clear();
  }
  end.err = err_;
  int status = 0;
  if (pid_ > 0) {
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    end.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
  }
  return end;
}

}  // namespace engine::testing
