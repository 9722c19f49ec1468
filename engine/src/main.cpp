#include <csignal>

#include "engine/src/lib/request_loop.h"

// tavorin-crypto: one JSON request per line on stdin, one reply per line on
// stdout. Takes no arguments and never writes to stderr; always exits 0.
int main() {
  // A vanished reader must end the loop through a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  engine::run_request_loop(0, 1);
  return 0;
}
