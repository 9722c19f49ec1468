#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavorin::shell {

// `folder` joined with a relative path, with exactly one separator between.
inline std::string joinPath(std::string_view folder, std::string_view relative) {
  return (std::filesystem::path(folder) / std::filesystem::path(relative)).string();
}

}  // namespace tavorin::shell
