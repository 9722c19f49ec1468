#pragma once

// One engine process driven a line at a time, as a caller keeps it running:
// each request line gets its reply line before the next is written, so
// later requests can carry the states of earlier replies. Unlike
// EngineSession, it gives the reply lines as written, collects standard
// error throughout and reports how the process ended.

#include <sys/types.h>

#include <string>

namespace engine::testing {

class RawSession {
 public:
  RawSession();
  ~RawSession();
  RawSession(const RawSession&) = delete;
  RawSession& operator=(const RawSession&) = delete;

  bool started() const { return pid_ > 0; }
  // Writes `line` (which must end in LF) and gives the engine's output up
  // to and including the next LF, or what came before the output ended.
  std::string exchange(const std::string& line);

  struct End {
    std::string more_out;  // output after the last reply (none expected)
    std::string err;       // everything written on standard error
    int exit_status = -1;  // -1 when killed by a signal
  };
  // Closes the engine's input and waits for it to end.
  End finish();

 private:
  // Reads from standard output and error until `out_` holds an LF or both end.
  void read_until_line();

  pid_t pid_ = -1;
  int in_ = -1, out_fd_ = -1, err_fd_ = -1;
  std::string out_, err_;
};

}  // namespace engine::testing
