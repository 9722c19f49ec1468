#pragma once

// Runs the engine's request loop over an input held in memory, as if it were
// standard input, and gives everything it wrote on standard output.

#include <string>
#include <string_view>

namespace engine::fuzz {

std::string run_loop(std::string_view input);

}  // namespace engine::fuzz
