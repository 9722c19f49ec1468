#pragma once
// How page messages reach the shell with facts WebKitGTK does not report.
//
// A WebKitGTK script message carries neither its frame nor its origin. So the
// shell's handlers are registered only in an isolated script world, which page
// scripts cannot enter, and one script of ours in that world, injected into
// the top frame only, forwards each post together with the top frame's own
// location. In the page's world a top-frame-only script offers
// window.webkit.messageHandlers.<name>.postMessage as the page expects; it
// reaches the isolated world through a DOM event of a secret type. Subframes
// get neither script, and the origin is read where the page cannot tamper
// with it. A same-origin subframe can still call the top frame's object as
// parent.webkit.messageHandlers.<name>; the call runs in the top frame and is
// the top frame's message, as with the macOS web view, whose handler object
// belongs to the top frame too.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/page_bridge.h"

namespace tavorin::shell::gtk {

inline constexpr std::string_view pageChannelWorld = "tavorin-page-channel";

// The two user scripts for handler names `names`; `token` makes the event
// types secret and must be a fresh random text of [0-9a-f-].
std::string isolatedWorldScript(const std::vector<std::string>& names, std::string_view token);
std::string pageWorldScript(const std::vector<std::string>& names, std::string_view token);

// What the isolated-world script posts: location.protocol ("http:"),
// location.hostname and location.port ("" for none).
struct PostedLocation {
  std::string protocol;
  std::string hostname;
  std::string port;
};

// The message for handler `name` from the main frame at `location`; none when
// the location cannot be read (a port that is not a number of 0 to 65535).
std::optional<PageMessage> mainFrameMessage(std::string_view name, const PostedLocation& location);

}  // namespace tavorin::shell::gtk
