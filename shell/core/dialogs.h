#pragma once
// Plain values behind the page's dialogs and downloads.

#include <cstdint>
#include <string>
#include <string_view>

namespace tavorin::shell {

// Modal responses as the platform reports them when a sheet or alert ends.
using ModalResponse = std::int64_t;
inline constexpr ModalResponse modalResponseCancel = 0;
inline constexpr ModalResponse modalResponseOK = 1;
inline constexpr ModalResponse alertFirstButtonReturn = 1000;
inline constexpr ModalResponse alertSecondButtonReturn = 1001;

// The confirmation is answered true only by its first button ("Bestätigen").
bool confirmationAnswer(ModalResponse response);

// The text after the last "/", a trailing "/" disregarded; a name without "/"
// whole. Offered as the save panel's name, never used as a path.
std::string lastPathComponent(std::string_view suggestedFilename);

}  // namespace tavorin::shell
