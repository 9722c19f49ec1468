#pragma once
// Running instances of a bundle identifier on Linux: a per-user folder in which
// every live instance holds an exclusive flock on an entry file of its own.
// The kernel drops the lock when the process ends, crash included, so a held
// lock, not a process id, is what makes an entry live; a process id that a new
// process has reused is never taken for an instance.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/platform/system.h"

namespace tavorin::shell::gtk {

// The registry folder of `identifier` under GLib's user runtime folder
// ($XDG_RUNTIME_DIR, else the user's cache folder).
std::string defaultRegistryFolder(std::string_view identifier);

// An instance as found in the registry.
class RegisteredInstance final : public RunningApplication {
 public:
  RegisteredInstance(std::string entryPath, std::int64_t processIdentifier)
      : entryPath_(std::move(entryPath)), processIdentifier_(processIdentifier) {}

  std::int64_t processIdentifier() const override { return processIdentifier_; }
  // True once the entry's lock is no longer held.
  bool isTerminated() const override;
  // The polite quit request: SIGTERM, which the receiving shell turns into its
  // ordinary quit sequence. Sent only while the entry is still held, through a
  // process handle taken before that check, so a reused id is never signalled.
  void terminate() override;

 private:
  std::string entryPath_;
  std::int64_t processIdentifier_;
};

class InstanceRegistry {
 public:
  // `folder` holds the entries of one bundle identifier; it is made (mode 0700)
  // when this process registers.
  explicit InstanceRegistry(std::string folder) : folder_(std::move(folder)) {}
  ~InstanceRegistry();
  InstanceRegistry(const InstanceRegistry&) = delete;
  InstanceRegistry& operator=(const InstanceRegistry&) = delete;

  const std::string& folder() const { return folder_; }

  // Adds this process as a live instance until it ends or unregisters. False
  // when the folder cannot be used; the shell then simply cannot be found.
  bool registerSelf();
  // Releases the entry (and removes its file).
  void unregisterSelf();

  // Every live entry, this process's own included, in the order of their
  // registration. Entries left by ended processes are removed on the way.
  std::vector<std::unique_ptr<RegisteredInstance>> liveInstances() const;

 private:
  std::string folder_;
  int ownLock_ = -1;
  std::string ownEntry_;
};

// RunningApplications over one registry folder per bundle identifier.
class RegistryRunningApplications final : public RunningApplications {
 public:
  std::vector<std::unique_ptr<RunningApplication>> withBundleIdentifier(
      std::string_view id) override;
  std::int64_t currentProcessIdentifier() override;
};

}  // namespace tavorin::shell::gtk
