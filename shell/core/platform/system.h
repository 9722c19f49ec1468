#pragma once
// The bundle, the user's folders, other applications and standard output.
// Main thread only, except Bundle::resourceFolder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/window_title.h"

namespace tavorin::shell {

class Bundle {
 public:
  virtual ~Bundle() = default;
  // The absolute path of the bundle's resource folder, or none. Any thread.
  virtual std::optional<std::string> resourceFolder() = 0;
  // A value of the bundle's information dictionary.
  virtual InfoValue infoValue(std::string_view key) = 0;
};

class FileManager {
 public:
  virtual ~FileManager() = default;
  virtual std::string homeDirectoryForCurrentUser() = 0;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  // Absolute paths (no trailing slash) of every installed application with this
  // bundle identifier, in the platform's order; possibly none.
  virtual std::vector<std::string> applicationPathsForBundleIdentifier(std::string_view id) = 0;
  // Hands the URL to the user's default application for its scheme.
  virtual void openUrl(const std::string& url) = 0;
};

// Another running application, as found now.
class RunningApplication {
 public:
  virtual ~RunningApplication() = default;
  virtual std::int64_t processIdentifier() const = 0;
  virtual bool isTerminated() const = 0;
  // The ordinary quit request, which the other side may refuse; never forced.
  virtual void terminate() = 0;
};

class RunningApplications {
 public:
  virtual ~RunningApplications() = default;
  // All running applications with this bundle identifier, this process possibly among them.
  virtual std::vector<std::unique_ptr<RunningApplication>> withBundleIdentifier(
      std::string_view id) = 0;
  virtual std::int64_t currentProcessIdentifier() = 0;
};

class StandardOutput {
 public:
  virtual ~StandardOutput() = default;
  virtual void write(std::string_view text) = 0;
};

}  // namespace tavorin::shell
