#pragma once

// Runs the built tavorin-crypto binary over a given input, as its caller
// does, and collects what it writes.

#include <string>
#include <vector>

namespace engine::testing {

struct ProcessRun {
  std::string out;
  std::string err;
  int exit_status = -1;    // -1 when killed by a signal
  bool input_accepted = true;  // false when the engine stopped reading early
};

ProcessRun run_engine(const std::string& input);

// Splits output into lines (without their LF).
std::vector<std::string> lines_of(const std::string& out);

}  // namespace engine::testing
