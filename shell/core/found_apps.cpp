#include "shell/core/found_apps.h"

#include <vector>

#include "shell/core/serializer_json.h"

namespace tavorin::shell {

std::string foundAppsLine(Workspace& workspace) {
  std::vector<std::string> paths;
  for (std::string_view identifier : knownApplicationIdentifiers) {
    for (std::string& path : workspace.applicationPathsForBundleIdentifier(identifier)) {
      // A path that is not UTF-8 cannot be written as a JSON string; a
      // mangled path would mislead the caller, so it is left out.
      if (isValidUtf8(path)) {
        paths.push_back(std::move(path));
      }
    }
  }
  return serializerJsonArray(paths).value_or("[]") + "\n";
}

}  // namespace tavorin::shell
