#pragma once

#include <cstddef>

namespace engine {

// Bytes per line, LF included, at which the loop stops without a reply.
inline constexpr std::size_t kReadLimit = 32'000'002;

// Reads request lines from `in_fd` and writes one reply line per request to
// `out_fd` until input ends, a line reaches the limit, or I/O fails.
void run_request_loop(int in_fd, int out_fd);

}  // namespace engine
