/*
 * Exercises InstanceRegistry with real forked processes, since whether an entry is live depends on
 * a lock held by another process. RegisteredChild forks a child that registers and then takes
 * one-letter commands over one pipe and answers over another, while the parent lists, signals and
 * kills it. The tests check registration order, cleanup after a crash, the 0700 folder mode, and
 * that a quit request reaches only an instance whose entry is still held.
 */
#include "shell/gtk/instance_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "shell/gtk/tests/test_folder.h"

namespace tavorin::shell::gtk {
namespace {

using testing::TestFolder;

// Written only by the child's SIGTERM handler, hence volatile sig_atomic_t.
volatile std::sig_atomic_t childGotTerminate = 0;

// A process that registers in a folder and then obeys one-letter commands:
// 'u' unregisters, 'q' answers whether a SIGTERM has arrived and ends.
class RegisteredChild {
 public:
  // Returns only after the child has answered 'r', so children made one after another register in
  // that order.
  explicit RegisteredChild(const std::string& folder) {
    int commands[2];
    int replies[2];
    EXPECT_EQ(pipe(commands), 0);
    EXPECT_EQ(pipe(replies), 0);
    pid_ = fork();
    if (pid_ == 0) {
      // Installed before registering, so a SIGTERM is recorded instead of ending the child, and
      // 'q' can then report it.
      std::signal(SIGTERM, [](int) { childGotTerminate = 1; });
      close(commands[1]);
      close(replies[0]);
      InstanceRegistry registry(folder);
      reply(replies[1], registry.registerSelf() ? 'r' : 'x');
      char command = 0;
      for (;;) {
        const ssize_t got = read(commands[0], &command, 1);
        // The SIGTERM handler can interrupt the read; without the retry the child would take the
        // failed read as an end and exit.
        if (got < 0 && errno == EINTR) continue;
        // End of input, once the parent's write end is closed, ends the child.
        if (got != 1) _exit(0);
        if (command == 'u') {
          registry.unregisterSelf();
          reply(replies[1], 'u');
        } else if (command == 'q') {
          reply(replies[1], childGotTerminate != 0 ? 'y' : 'n');
          _exit(0);
        }
      }
    }
    // With the child's reply end closed here, a child that dies leaves the parent reading end of
    // input rather than blocking.
    close(commands[0]);
    close(replies[1]);
    commands_ = commands[1];
    replies_ = replies[0];
    EXPECT_EQ(awaitReply(), 'r');
  }

  ~RegisteredChild() {
    kill(pid_, SIGKILL);
    reap();
    close(commands_);
    close(replies_);
  }

  pid_t pid() const { return pid_; }

  char ask(char command) {
    EXPECT_EQ(write(commands_, &command, 1), 1);
    return awaitReply();
  }

  void crash() {
    kill(pid_, SIGKILL);
    reap();
  }

 private:
  static void reply(int fd, char answer) { (void)!write(fd, &answer, 1); }

  char awaitReply() {
    char answer = 0;
    ssize_t got = 0;
    do {
      got = read(replies_, &answer, 1);
    } while (got < 0 && errno == EINTR);
    // '?' on end of input or an error, so a vanished child fails the expectation instead of
    // hanging the test.
    return got == 1 ? answer : '?';
  }

  void reap() {
    if (!reaped_) {
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    }
  }

  pid_t pid_ = -1;
  int commands_ = -1;
  int replies_ = -1;
  bool reaped_ = false;
};

// The process ids in the order that liveInstances returns them.
std::vector<std::int64_t> listedIds(const InstanceRegistry& registry) {
  std::vector<std::int64_t> ids;
  for (const auto& instance : registry.liveInstances()) {
    ids.push_back(instance->processIdentifier());
  }
  return ids;
}

std::size_t filesIn(const std::string& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(InstanceRegistry, LiveInstancesInRegistrationOrderUntilTheyEndEvenByACrash) {
  TestFolder place;
  const std::string folder = (place.path() / "runtime" / "app.tavorin.Tavorin").string();
  InstanceRegistry self(folder);

  // older registers before self and newer after it, which gives the expected order older, self,
  // newer; the nested runtime folder is made by the first registration.
  RegisteredChild older(folder);
  ASSERT_TRUE(self.registerSelf());
  RegisteredChild newer(folder);
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  EXPECT_EQ(listedIds(self), (std::vector<std::int64_t>{older.pid(), getpid(), newer.pid()}));

  // SIGKILL runs no cleanup, so only the released lock tells the registry that newer has ended.
  newer.crash();
  EXPECT_EQ(listedIds(self), (std::vector<std::int64_t>{older.pid(), getpid()}));
  // Counted after the listing above, which removes entries of ended processes as it goes.
  EXPECT_EQ(filesIn(folder), 2U) << "the crashed instance's entry stays behind";

  self.unregisterSelf();
  EXPECT_EQ(listedIds(self), (std::vector<std::int64_t>{older.pid()}));
}

// The entry names this test's own live process id but no one holds its lock, so a check by process
// id would wrongly list it; the listing must also delete the file.
TEST(InstanceRegistry, AnEntryNobodyHoldsIsNoInstanceEvenIfItsProcessIdLives) {
  TestFolder place;
  const std::string folder = place.path().string();
  // As left by a crashed instance whose process id now belongs to a live
  // process (here: this test).
  place.write("00000000000000000001-" + std::to_string(getpid()) + "-0.instance",
              std::to_string(getpid()) + "\n");
  EXPECT_TRUE(InstanceRegistry(folder).liveInstances().empty());
  EXPECT_EQ(filesIn(folder), 0U);
}

TEST(InstanceRegistry, TheQuitRequestReachesOnlyAnInstanceStillRegistered) {
  TestFolder place;
  const std::string folder = place.path().string();
  {
    RegisteredChild live(folder);
    // A fresh registry that does not register itself, so the child is the only instance found.
    auto found = InstanceRegistry(folder).liveInstances();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_FALSE(found[0]->isTerminated());
    found[0]->terminate();
    EXPECT_EQ(live.ask('q'), 'y');
  }
  {
    // The process lives on but is no longer the instance that was found, as
    // a reused process id would be.
    RegisteredChild gone(folder);
    // The instance is found while registered; after 'u' its lock is released, so isTerminated
    // turns true and terminate must send nothing, which 'n' confirms.
    auto found = InstanceRegistry(folder).liveInstances();
    ASSERT_EQ(found.size(), 1U);
    EXPECT_EQ(gone.ask('u'), 'u');
    EXPECT_TRUE(found[0]->isTerminated());
    found[0]->terminate();
    EXPECT_EQ(gone.ask('q'), 'n');
  }
}

}  // namespace
}  // namespace tavorin::shell::gtk
