#pragma once
// The application bundle on Linux: a relocatable folder holding the executable,
// the information dictionary "Info.json" and the folder "Resources".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/platform/system.h"

namespace tavorin::shell::gtk {

inline constexpr std::string_view infoFileName = "Info.json";
inline constexpr std::string_view resourceFolderName = "Resources";

// Read once: the values never change while the shell runs, so every thread may
// ask at any time.
class BundleInfo final : public Bundle {
 public:
  // `root` is the bundle folder. A missing or unreadable Info.json leaves every
  // key missing; a missing Resources folder leaves the resource folder absent.
  explicit BundleInfo(const std::filesystem::path& root);

  // The bundle that holds the running executable.
  static BundleInfo ofRunningExecutable();

  const std::filesystem::path& root() const { return root_; }
  std::optional<std::string> resourceFolder() override { return resources_; }
  InfoValue infoValue(std::string_view key) override;

 private:
  std::filesystem::path root_;
  std::optional<std::string> resources_;
  std::string infoJson_;  // the file's text; parsed on each look-up
};

}  // namespace tavorin::shell::gtk
