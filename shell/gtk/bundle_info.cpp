/*
 * Reads the bundle folder once, at construction. The Resources folder is kept as a normalised
 * absolute path only when it is a directory, and the whole text of Info.json is kept as it is.
 * Each infoValue call parses that text again with nlohmann::json without exceptions, so a missing
 * file or text that is not a JSON object leaves every key missing.
 */
#include "shell/gtk/bundle_info.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

namespace tavorin::shell::gtk {

namespace {

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file gives empty text, which later fails to parse, so every look-up reports the
  // key as missing.
  if (!in) {
    return {};
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

BundleInfo::BundleInfo(const std::filesystem::path& root) : root_(root) {
  std::error_code error;
  const std::filesystem::path resources = root / resourceFolderName;
  // The error_code overloads keep filesystem failures from throwing; if the check fails, the
  // resource folder stays absent.
  if (std::filesystem::is_directory(resources, error)) {
    resources_ = std::filesystem::absolute(resources, error).lexically_normal().string();
  }
  infoJson_ = readWholeFile(root / infoFileName);
}

BundleInfo BundleInfo::ofRunningExecutable() {
  std::error_code error;
  // Symbolic links are resolved, so a link to the executable elsewhere still
  // finds the bundle beside the real file.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // If /proc/self/exe cannot be read, the current working folder is taken as the bundle root
  // instead.
  return BundleInfo(error ? std::filesystem::current_path(error) : executable.parent_path());
}

InfoValue BundleInfo::infoValue(std::string_view key) {
  // With exceptions off, a parse failure gives a discarded value, which is not an object. A valid
  // array is not an object either.
  const nlohmann::json info = nlohmann::json::parse(infoJson_, nullptr, false);
  if (!info.is_object()) {
    return InfoValueMissing{};
  }
  const auto found = info.find(key);
  if (found == info.end()) {
    return InfoValueMissing{};
  }
  // A number such as 1.4 gives InfoValueNotText, which leads to the fallback window title.
  if (!found->is_string()) {
    return InfoValueNotText{};
  }
  return found->get<std::string>();
}

}  // namespace tavorin::shell::gtk
