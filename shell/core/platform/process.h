#pragma once
// Child processes: the Preparation script and the Setup application.
// Every operation here may be called from any thread unless it says otherwise.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavorin::shell {

// A pipe whose writing end becomes a child's standard output.
class Pipe {
 public:
  virtual ~Pipe() = default;

  // Called on a queue of the platform's choosing whenever the reading end has
  // data or has reached its end. An empty handler ends the calls; it may be
  // set from within the handler itself.
  virtual void setReadabilityHandler(std::function<void()> handler) = 0;

  // The bytes that can be read now; empty at the end of data.
  virtual std::string availableData() = 0;
};

struct InheritedStream {};
struct NullDevice {};
using OutputStream = std::variant<InheritedStream, NullDevice, std::reference_wrapper<Pipe>>;

// Every field the shell sets. Standard input and the environment are always
// inherited; an absent working folder is inherited as well.
struct ProcessLaunch {
  std::string executable;
  std::vector<std::string> arguments;
  std::optional<std::string> workingFolder;
  OutputStream standardOutput = InheritedStream{};
  OutputStream standardError = InheritedStream{};
};

class Process {
 public:
  virtual ~Process() = default;

  // Called once, on a queue of the platform's choosing, after the process has
  // ended for whatever reason. Set before launch.
  virtual void setTerminationHandler(std::function<void()> handler) = 0;

  // Starts the process; false when it could not be started (for instance a
  // missing or non-executable program). No reason is given: none is shown.
  virtual bool launch() = 0;

  // Blocks until the process has ended. Never on the main thread.
  virtual void waitUntilExit() = 0;

  // The exit status; for a process ended by a signal, that signal's number.
  virtual int terminationStatus() const = 0;

  virtual bool isRunning() const = 0;

  // Sends the terminate signal (SIGTERM); nothing stronger, no waiting.
  virtual void terminate() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  virtual std::unique_ptr<Pipe> makePipe() = 0;
  // A pipe named in `details` must outlive the process.
  virtual std::unique_ptr<Process> makeProcess(const ProcessLaunch& details) = 0;
};

}  // namespace tavorin::shell
