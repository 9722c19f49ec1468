#include "shell/core/page_bridge.h"

#include "shell/core/serializer_json.h"

namespace tavorin::shell {

bool isTrustedPageMessage(const PageMessage& message, const std::optional<Origin>& trustedOrigin) {
  if (message.name != locateProgramMessage || !message.isMainFrame || !trustedOrigin) {
    return false;
  }
  // As the web engine forms origins: a written default port is no port, and
  // the engine reports such an origin's port as 0, which never matches.
  const Origin trusted = webOrigin(*trustedOrigin);
  return trusted.host && *trusted.host == message.originHost &&          //
         trusted.scheme && *trusted.scheme == message.originProtocol &&  //
         trusted.port && static_cast<int>(*trusted.port) == message.originPort;
}

std::optional<std::string> programSelectedJson(std::string_view path) {
  return serializerJsonObject("path", path);
}

std::string programSelectedScript(std::string_view json) {
  std::string script(programSelectedHead);
  script += json;
  script += programSelectedTail;
  return script;
}

}  // namespace tavorin::shell
