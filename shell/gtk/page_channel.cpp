/*
 * Builds the two user scripts that carry page messages from the page's world into the isolated
 * world, and turns what the isolated script posts into a PageMessage. Both scripts embed the same
 * names and token, so the event type "token-index" that the page-world stub dispatches for a name
 * is the one the isolated listener waits for. The isolated side then posts the top frame's
 * location, which mainFrameMessage strips of its colon and whose port it parses.
 */
#include "shell/gtk/page_channel.h"

#include <charconv>

#include "shell/core/serializer_json.h"

namespace tavorin::shell::gtk {

namespace {

// The names as a JSON array literal, "[]" when one is not valid UTF-8.
std::string namesLiteral(const std::vector<std::string>& names) {
  return serializerJsonArray(names).value_or("[]");
}

// Falls back to an empty string literal when the token cannot be serialized, so the script still
// parses.
std::string tokenLiteral(std::string_view token) {
  return serializerJsonString(token).value_or("\"\"");
}

}  // namespace

// Each listener is registered on window in the capture phase: the stub's Event does not bubble,
// and it is dispatched on document, so only a capturing window listener sees it. The handler
// object is looked up once, when the script runs.
std::string isolatedWorldScript(const std::vector<std::string>& names, std::string_view token) {
  return "(() => {\n"
         "  const names = " + namesLiteral(names) + ";\n"
         "  const token = " + tokenLiteral(token) + ";\n"
         "  const handlers = window.webkit.messageHandlers;\n"
         "  names.forEach((name, index) => {\n"
         "    const handler = handlers[name];\n"
         "    window.addEventListener(token + '-' + index, () => {\n"
         "      handler.postMessage([location.protocol, location.hostname, location.port]);\n"
         "    }, true);\n"
         "  });\n"
         "})();\n";
}

// The stub's postMessage ignores its arguments; only the fact of the call crosses over, and the
// isolated side supplies the location. defineProperty without writable or configurable leaves
// window.webkit impossible for page scripts to replace.
std::string pageWorldScript(const std::vector<std::string>& names, std::string_view token) {
  return "(() => {\n"
         "  const names = " + namesLiteral(names) + ";\n"
         "  const token = " + tokenLiteral(token) + ";\n"
         "  const handlers = {};\n"
         "  names.forEach((name, index) => {\n"
         "    const type = token + '-' + index;\n"
         "    handlers[name] = Object.freeze({\n"
         "      postMessage() { document.dispatchEvent(new Event(type)); }\n"
         "    });\n"
         "  });\n"
         "  const webkit = Object.freeze({ messageHandlers: Object.freeze(handlers) });\n"
         "  Object.defineProperty(window, 'webkit', { value: webkit, configurable: false });\n"
         "})();\n";
}

std::optional<PageMessage> mainFrameMessage(std::string_view name, const PostedLocation& location) {
  PageMessage message;
  message.name = std::string(name);
  message.isMainFrame = true;
  message.originProtocol = location.protocol;
  // "http:" becomes "http"; an empty protocol stays empty.
  if (!message.originProtocol.empty() && message.originProtocol.back() == ':') {
    message.originProtocol.pop_back();
  }
  message.originHost = location.hostname;
  // An origin without a written port reports 0, as the web engine does.
  if (!location.port.empty()) {
    const char* first = location.port.data();
    const char* last = first + location.port.size();
    unsigned value = 0;
    // from_chars takes digits only: "-1" and " 8765" fail to parse, "87a" stops before the end,
    // and "65536" parses but exceeds 65535, so each returns none.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{} || end != last || value > 65535) {
      return std::nullopt;
    }
    message.originPort = static_cast<int>(value);
  }
  return message;
}

}  // namespace tavorin::shell::gtk
