#pragma once

// A broken invariant must stop the fuzzer (and fail the regression runner)
// with a line saying which, so the input that caused it is kept.

#include <cstdio>
#include <cstdlib>

namespace engine::fuzz {

[[noreturn]] inline void invariant_broken(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) invariant_broken(what);
}

}  // namespace engine::fuzz
