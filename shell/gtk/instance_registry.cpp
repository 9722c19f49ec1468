#include "shell/gtk/instance_registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <random>
#include <utility>

namespace tavorin::shell::gtk {

namespace {

constexpr std::string_view entrySuffix = ".instance";

// An entry is named "<sequence>-<pid>-<random>.instance": the sequence (the
// registration time in nanoseconds, zero-padded) gives the listing its order.
std::string newEntryStem() {
  std::random_device random;
  const auto now = static_cast<unsigned long long>(g_get_real_time()) * 1000ULL;
  gchar* stem = g_strdup_printf("%020llu-%lld-%08x%08x", now, static_cast<long long>(getpid()),
                                random(), random());
  std::string text(stem);
  g_free(stem);
  return text;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Called through syscall(): glibc 2.36 declares the wrappers without C linkage.
int openProcessHandle(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0U)); }

void sendSignalThroughHandle(int handle, int signalNumber) {
  syscall(SYS_pidfd_send_signal, handle, signalNumber, nullptr, 0U);
}

enum class EntryState { live, ended, unreadable };

// Probes the entry's lock from a descriptor of our own. flock locks belong to
// open file descriptions, so this conflicts even with our own entry's lock.
EntryState probeEntry(const std::string& path, std::int64_t* processIdentifier) {
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) {
    return errno == ENOENT ? EntryState::ended : EntryState::unreadable;
  }
  if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) {
    return EntryState::ended;
  }
  if (errno != EWOULDBLOCK) {
    return EntryState::unreadable;
  }
  if (processIdentifier != nullptr) {
    char text[32] = {};
    const ssize_t length = pread(fd.get(), text, sizeof text - 1, 0);
    std::int64_t value = 0;
    if (length <= 0) {
      return EntryState::unreadable;
    }
    const auto [end, error] = std::from_chars(text, text + length, value);
    if (error != std::errc{} || value <= 0) {
      return EntryState::unreadable;
    }
    *processIdentifier = value;
  }
  return EntryState::live;
}

}  // namespace

std::string defaultRegistryFolder(std::string_view identifier) {
  gchar* folder =
      g_build_filename(g_get_user_runtime_dir(), std::string(identifier).c_str(), nullptr);
  std::string text(folder);
  g_free(folder);
  return text;
}

bool RegisteredInstance::isTerminated() const {
  return probeEntry(entryPath_, nullptr) != EntryState::live;
}

void RegisteredInstance::terminate() {
  if (processIdentifier_ <= 0 || processIdentifier_ > INT32_MAX) {
    return;
  }
  const FileDescriptor process(openProcessHandle(static_cast<pid_t>(processIdentifier_)));
  if (process.get() < 0) {
    return;  // no such process any more
  }
  // The lock still held now means the registered process lived from before
  // the handle was taken until now, so the handle is that process.
  if (probeEntry(entryPath_, nullptr) != EntryState::live) {
    return;
  }
  sendSignalThroughHandle(process.get(), SIGTERM);
}

InstanceRegistry::~InstanceRegistry() { unregisterSelf(); }

bool InstanceRegistry::registerSelf() {
  if (ownLock_ >= 0) {
    return true;
  }
  if (g_mkdir_with_parents(folder_.c_str(), 0700) != 0) {
    return false;
  }
  // Made under a hidden name and locked before it is renamed into view, so no
  // one ever sees the entry unlocked and takes it for a stale one.
  const std::string stem = newEntryStem();
  const std::string hidden = folder_ + "/." + stem;
  const std::string visible = folder_ + "/" + stem + std::string(entrySuffix);
  const int fd = open(hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return false;
  }
  const std::string pid = std::to_string(getpid()) + "\n";
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()) ||
      rename(hidden.c_str(), visible.c_str()) != 0) {
    unlink(hidden.c_str());
    close(fd);
    return false;
  }
  ownLock_ = fd;
  ownEntry_ = visible;
  return true;
}

void InstanceRegistry::unregisterSelf() {
  if (ownLock_ < 0) {
    return;
  }
  unlink(ownEntry_.c_str());
  close(ownLock_);
  ownLock_ = -1;
  ownEntry_.clear();
}

std::vector<std::unique_ptr<RegisteredInstance>> InstanceRegistry::liveInstances() const {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name(entry->d_name);
      if (name.size() > entrySuffix.size() && name.front() != '.' && name.ends_with(entrySuffix)) {
        names.emplace_back(name);
      }
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());

  std::vector<std::unique_ptr<RegisteredInstance>> live;
  for (const std::string& name : names) {
    const std::string path = folder_ + "/" + name;
    std::int64_t pid = 0;
    switch (probeEntry(path, &pid)) {
      case EntryState::live:
        live.push_back(std::make_unique<RegisteredInstance>(path, pid));
        break;
      case EntryState::ended:
        // Its owner is gone and nobody locks an entry twice: safe to remove.
        unlink(path.c_str());
        break;
      case EntryState::unreadable:
        break;
    }
  }
  return live;
}

std::vector<std::unique_ptr<RunningApplication>> RegistryRunningApplications::withBundleIdentifier(
    std::string_view id) {
  std::vector<std::unique_ptr<RunningApplication>> found;
  if (id.empty() || id.find('/') != std::string_view::npos) {
    return found;
  }
  for (auto& instance : InstanceRegistry(defaultRegistryFolder(id)).liveInstances()) {
    found.push_back(std::move(instance));
  }
  return found;
}

std::int64_t RegistryRunningApplications::currentProcessIdentifier() { return getpid(); }

}  // namespace tavorin::shell::gtk
