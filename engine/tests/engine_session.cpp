/*
 * Keeps one engine process running across many requests, writing request lines to its stdin and
 * reading reply lines from its stdout; stderr is left inherited. send_line writes a whole line,
 * then reads until a full reply line is buffered; bytes after that line stay in buffer_ for the
 * next call. new_device must come before call or state for the same name, since both look the name
 * up with at(). call feeds each device's last returned state back in, so a refused request leaves
 * that device on the state it sent.
 */
#include "tests/engine_session.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace engine::testing {

EngineSession::EngineSession() {
  int to_engine[2], from_engine[2];
  if (pipe(to_engine) != 0 || pipe(from_engine) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_engine[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_engine[1], 1);
  // The child closes the parent's ends, so its stdin sees end of file when the parent closes in_.
  posix_spawn_file_actions_addclose(&actions, to_engine[1]);
  posix_spawn_file_actions_addclose(&actions, from_engine[0]);
  char* argv[] = {const_cast<char*>(TAVORIN_CRYPTO_BINARY), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, TAVORIN_CRYPTO_BINARY, &actions, nullptr, argv, environ) != 0) {
    throw std::runtime_error("spawn");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(to_engine[0]);
  close(from_engine[1]);
  in_ = to_engine[1];
  out_ = from_engine[0];
  pid_ = pid;
  // A write to an engine that has exited then fails and send_line throws, instead of the process
  // dying.
  signal(SIGPIPE, SIG_IGN);
}

EngineSession::~EngineSession() {
  // Closing stdin first lets the engine reach end of file and exit, so waitpid returns.
  close(in_);
  close(out_);
  int status = 0;
  waitpid(pid_, &status, 0);
}

Json EngineSession::send_line(const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(in_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or any error other than EINTR is treated as the engine refusing further
    // input.
    if (n <= 0) throw std::runtime_error("engine closed its input");
    done += static_cast<std::size_t>(n);
  }
  for (;;) {
    // Only the first complete line is taken per request; one reply per request line is assumed.
    const auto lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      std::string reply = buffer_.substr(0, lf);
      buffer_.erase(0, lf + 1);
      auto parsed = reference::parse_line(reply);
      if (!parsed) throw std::runtime_error("reply is not JSON: " + reply);
      return *parsed;
    }
    char chunk[1 << 16];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("engine ended without a reply");
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

Json EngineSession::send(const Json& request) { return send_line(reference::write(request) + "\n"); }

void EngineSession::new_device(const std::string& name) {
  // at() throws when the reply is an error without state or result.
  Json reply = send({{"op", "device.new"}, {"identity", name}});
  states_[name] = reply.at("state");
  keys_[name] = reply.at("result").at("signature_key");
}

Json EngineSession::call(const std::string& device, Json request) {
  request["state"] = states_.at(device);
  Json reply = send(request);
  // Error replies carry no state, so the kept state is replaced only on success.
  if (reply.contains("state")) states_[device] = reply["state"];
  return reply;
}

Json EngineSession::call_with(const Json& state, Json request) {
  request["state"] = state;
  return send(request);
}

}  // namespace engine::testing
