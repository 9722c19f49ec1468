#include "shell/core/dialogs.h"

namespace tavorin::shell {

bool confirmationAnswer(ModalResponse response) { return response == alertFirstButtonReturn; }

std::string lastPathComponent(std::string_view suggestedFilename) {
  std::string_view name = suggestedFilename;
  // Only a root made of slashes keeps one, as "/" itself is its last component.
  while (name.size() > 1 && name.ends_with('/')) {
    name.remove_suffix(1);
  }
  const auto slash = name.find_last_of('/');
  if (slash == std::string_view::npos || name.size() == 1) {
    return std::string(name);
  }
  return std::string(name.substr(slash + 1));
}

}  // namespace tavorin::shell
