#pragma once
// The Found apps list that --find-apps prints.

#include <array>
#include <string>
#include <string_view>

#include "shell/core/platform/system.h"

namespace tavorin::shell {

inline constexpr std::array<std::string_view, 2> knownApplicationIdentifiers = {
    "com.openai.codex",
    "com.stablyai.orca",
};

// One line: the compact JSON array of every installed path of each known
// identifier, in that order and the workspace's order, ended by an LF.
std::string foundAppsLine(Workspace& workspace);

}  // namespace tavorin::shell
