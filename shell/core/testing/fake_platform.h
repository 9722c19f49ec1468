#pragma once
// A platform for tests: it records what the shell asks of it and lets the test
// play the outside world. Deterministic: nothing runs until the test pumps it,
// time is a virtual clock, and "threads" are contexts the fake switches
// between, so calls made from the wrong one are caught.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/core/platform/platform.h"

namespace tavorin::shell::testing {

enum class Context { main, background, readerQueue, processQueue };

struct WindowState {
  WindowStyle details;
  WindowDelegate* delegate = nullptr;
  std::string title;
  std::optional<Size> minSize;
  bool centered = false;
  std::shared_ptr<View> contentView;
  int keyAndFrontCount = 0;
  bool closed = false;
};

struct WelcomeState {
  WelcomeLayout details;
  std::string statusText;
  bool spinnerAnimating = false;
};

struct WebViewState {
  WebViewConfiguration configuration;
  Rect frame;
  unsigned autoresizingMask = 0;
  NavigationDelegate* navigationDelegate = nullptr;
  UiDelegate* uiDelegate = nullptr;
  std::vector<UrlRequest> loads;
  std::vector<std::string> scripts;
};

struct ModalAlertRecord {
  AlertContent alert;
  double at = 0;
};

enum class SheetKind { alert, openPanel, savePanel };

struct SheetRecord {
  SheetKind kind = SheetKind::alert;
  AlertContent alert;
  OpenPanelOptions openPanel;
  SavePanelOptions savePanel;
  SheetCompletion alertCompletion;
  OpenPanelCompletion openCompletion;
  SavePanelCompletion saveCompletion;
  bool ended = false;
};

struct PipeState {
  std::deque<std::string> chunks;
  bool atEnd = false;
  std::function<void()> handler;
  int handlerRemovals = 0;
};

// What a program does when launched.
struct ProcessBehaviour {
  bool refuseLaunch = false;
  // Ends with this status as soon as it is waited for; none: runs until the
  // test ends it, and waiting for it is a fault.
  std::optional<int> exitStatus = 0;
};

struct ProcessState {
  ProcessLaunch details;
  Context launchedFrom = Context::main;
  bool launched = false;
  bool running = false;
  int status = 0;
  int terminateSignals = 0;
  std::function<void()> terminationHandler;
};

struct DownloadState {
  DownloadDelegate* delegate = nullptr;
  int answers = 0;
  std::optional<std::string> destination;  // the last answer; none cancels
};

struct InstanceState {
  std::int64_t processIdentifier = 0;
  std::string bundleIdentifier;
  bool terminated = false;
  int terminatedQueries = 0;
  std::vector<double> quitRequestsAt;  // virtual seconds
};

class FakePlatform final : public Platform,
                           public Dispatch,
                           public Application,
                           public Ui,
                           public Processes,
                           public Bundle,
                           public FileManager,
                           public Workspace,
                           public RunningApplications,
                           public StandardOutput {
 public:
  FakePlatform();

  // --- Driving the fake -------------------------------------------------
  double now() const { return now_; }
  // Runs queued main steps, also those they queue, until none is left.
  void runMain();
  // Runs every queued background task.
  void runBackground();
  // Main and background work until neither has anything left; no time passes.
  void settle();
  // Moves the clock forward, running delayed steps as they come due.
  void advance(double seconds);
  std::size_t pendingMainSteps() const { return mainQueue_.size() + delayed_.size(); }

  // The event loop: starts the application (didFinishLaunching).
  void launch();
  // A quit request from the menu, Command-Q, another process or the system.
  void requestQuit();
  // The window's close button; true when the window closed.
  bool pressCloseButton();
  bool reopen();

  // The Setup application and its output. Index 0 is the first process made.
  ProcessState& process(std::size_t index) { return *processes_.at(index); }
  std::size_t processCount() const { return processes_.size(); }
  // The Setup application writes `bytes` to its standard output.
  void writeOutput(std::size_t pipeIndex, const std::string& bytes);
  // Its standard output reaches its end.
  void closeOutput(std::size_t pipeIndex);
  // A process ends with `status`; its termination handler runs.
  void endProcess(std::size_t index, int status);
  PipeState& pipe(std::size_t index) { return *pipes_.at(index); }

  // The page, through the delegates the web view was given.
  NavigationActionPolicy navigate(const NavigationAction& action);
  void requestNewWindow(const NavigationAction& action);
  void postPageMessage(const PageMessage& message);
  // An action the policy answered with download becomes a download, which
  // then asks for its destination.
  DownloadState& startDownload(const NavigationAction& action);
  void askDestination(DownloadState& download, const std::string& suggestedFilename);

  // Ends sheet `index` with `response` and, for panels, the chosen paths.
  void endSheet(std::size_t index, ModalResponse response,
                std::vector<std::string> chosenPaths = {});

  // Adds a running application with our bundle identifier (or another).
  InstanceState& addInstance(std::int64_t processIdentifier, std::string bundleIdentifier);

  // --- What the world looks like (set before launch) ----------------------
  std::optional<std::string> resources = "/Applications/Tavorin.app/Contents/Resources";
  std::map<std::string, InfoValue> info;
  std::string home = "/Users/tester";
  std::map<std::string, std::vector<std::string>> installedApplications;
  std::map<std::string, ProcessBehaviour> programs;  // by executable; default: exits 0
  std::int64_t ownProcessIdentifier = 4242;
  // Answers application-modal alerts; may pump the fake meanwhile. Default:
  // the first button.
  std::function<ModalResponse(const AlertContent&)> answerModalAlert;
  // Runs inside Application::run, while the delegate exists.
  std::function<void()> whileRunning;

  // --- What the shell did -------------------------------------------------
  std::vector<std::string> calls;     // every notable call, in order
  std::vector<std::string> offMain;   // main-only calls made from elsewhere
  bool ended = false;                 // the process has ended (quit granted)
  ApplicationDelegate* applicationDelegate = nullptr;
  bool regularActivationPolicy = false;
  int runCount = 0;
  std::vector<MenuItem> mainMenu;
  int activations = 0;
  std::vector<TerminateReply> terminateReplies;
  std::shared_ptr<WindowState> window;
  std::shared_ptr<WelcomeState> welcome;
  std::shared_ptr<View> welcomeView;
  std::shared_ptr<WebViewState> webView;
  std::shared_ptr<WebView> webViewObject;
  std::vector<ModalAlertRecord> modalAlerts;
  std::vector<SheetRecord> sheets;
  std::vector<std::string> openedUrls;
  std::vector<std::string> askedBundleIdentifiers;
  std::string standardOutputText;

  // --- Platform -------------------------------------------------------
  Dispatch& dispatch() override { return *this; }
  Application& application() override { return *this; }
  Ui& ui() override { return *this; }
  Processes& processes() override { return *this; }
  Bundle& bundle() override { return *this; }
  FileManager& fileManager() override { return *this; }
  Workspace& workspace() override { return *this; }
  RunningApplications& runningApplications() override { return *this; }
  StandardOutput& standardOutput() override { return *this; }

  void asyncMain(Task task) override;
  void asyncMainAfter(std::chrono::milliseconds delay, Task task) override;
  void asyncBackground(Task task) override;

  void setDelegate(ApplicationDelegate& delegate) override;
  void setActivationPolicyRegular() override;
  void run() override;
  void setMainMenu(const std::vector<MenuItem>& applicationMenu) override;
  void activateIgnoringOtherApps() override;
  void terminate() override;

  std::unique_ptr<Window> makeWindow(const WindowStyle& details) override;
  WelcomeView makeWelcomeView(const WelcomeLayout& details) override;
  std::shared_ptr<WebView> makeWebView(const WebViewConfiguration& configuration,
                                       Rect frame) override;
  ModalResponse runModalAlert(const AlertContent& alert) override;
  void beginAlertSheet(Window& target, const AlertContent& alert,
                       SheetCompletion completion) override;
  void beginOpenPanelSheet(Window& target, const OpenPanelOptions& panel,
                           OpenPanelCompletion completion) override;
  void beginSavePanelSheet(Window& target, const SavePanelOptions& panel,
                           SavePanelCompletion completion) override;

  std::unique_ptr<Pipe> makePipe() override;
  std::unique_ptr<Process> makeProcess(const ProcessLaunch& details) override;

  std::optional<std::string> resourceFolder() override;
  InfoValue infoValue(std::string_view key) override;
  std::string homeDirectoryForCurrentUser() override;
  std::vector<std::string> applicationPathsForBundleIdentifier(std::string_view id) override;
  void openUrl(const std::string& url) override;
  std::vector<std::unique_ptr<RunningApplication>> withBundleIdentifier(
      std::string_view id) override;
  std::int64_t currentProcessIdentifier() override;
  void write(std::string_view text) override;

  // Used by the fake's own objects.
  void record(std::string call) { calls.push_back(std::move(call)); }
  void requireMain(const char* call);
  Context context() const { return context_; }
  void runIn(Context context, const std::function<void()>& work);
  const ProcessBehaviour& behaviourOf(const std::string& executable) const;

 private:
  struct Delayed {
    double due;
    std::uint64_t sequence;
    Task task;
  };

  Context context_ = Context::main;
  double now_ = 0;
  std::uint64_t sequence_ = 0;
  std::deque<Task> mainQueue_;
  std::vector<Delayed> delayed_;
  std::deque<Task> backgroundQueue_;
  std::vector<std::shared_ptr<ProcessState>> processes_;
  std::vector<std::shared_ptr<PipeState>> pipes_;
  std::vector<std::shared_ptr<InstanceState>> instances_;
  std::vector<std::unique_ptr<Download>> downloads_;
  std::vector<std::unique_ptr<DownloadState>> downloadStates_;
  ProcessBehaviour defaultBehaviour_;
};

}  // namespace tavorin::shell::testing
