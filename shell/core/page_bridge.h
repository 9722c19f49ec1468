#pragma once
// The Page bridge: the page asks for an installed AI program, the shell answers
// with the DOM event "tavorin-program-selected".

#include <optional>
#include <string>
#include <string_view>

#include "shell/core/url.h"

namespace tavorin::shell {

inline constexpr std::string_view locateProgramMessage = "locateProgram";
inline constexpr std::string_view programSelectedHead =
    "window.dispatchEvent(new CustomEvent('tavorin-program-selected', {detail: ";
inline constexpr std::string_view programSelectedTail = "}))";

// A script message as the web engine delivers it; the body is never read.
struct PageMessage {
  std::string name;
  bool isMainFrame = false;
  std::string originProtocol;
  std::string originHost;  // an absent host is the empty text
  int originPort = 0;
};

// Served only under its exact name, from the main frame, and from an origin
// whose protocol, host and port all equal the trusted ones. Unlike navigation,
// an absent part of the trusted origin refuses every message; so does a
// written default port (http://127.0.0.1:80/), which is the same origin.
bool isTrustedPageMessage(const PageMessage& message, const std::optional<Origin>& trustedOrigin);

// The one-member object {"path": path}; none when the path is not valid UTF-8.
std::optional<std::string> programSelectedJson(std::string_view path);

// Head, JSON text unchanged, tail.
std::string programSelectedScript(std::string_view json);

}  // namespace tavorin::shell
