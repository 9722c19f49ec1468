#include <csignal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <climits>

#include "src/lib/request_loop.h"

// tavorin-crypto: one JSON request per line on stdin, one reply per line on
// stdout. Takes no arguments and never writes to stderr; always exits 0.
int main() {
  // A vanished reader must end the loop through a failed write, not a signal.
  // Nothing to do if it fails: a write to a closed pipe then ends the process.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
#if defined(__GLIBC__)
  // Every request builds and drops about the same memory. By default glibc
  // gives large blocks and the heap's free top back to the system after
  // each request and takes them back page by page in the next, which costs
  // more than the work itself; kept, the peak stays that of one request.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
  engine::run_request_loop(0, 1);
  return 0;
}
