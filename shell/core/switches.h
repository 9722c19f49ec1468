#pragma once
// The shell's command-line switches.

#include <string>
#include <string_view>
#include <vector>

namespace tavorin::shell {

inline constexpr std::string_view findAppsSwitch = "--find-apps";
inline constexpr std::string_view previewSwitch = "--preview";
inline constexpr std::string_view installerStartSwitch = "--installer-start";

// True when some element of `arguments` (the program path included) equals
// `switchText` exactly: whole element, same case, no value attached.
bool hasSwitch(const std::vector<std::string>& arguments, std::string_view switchText);

}  // namespace tavorin::shell
