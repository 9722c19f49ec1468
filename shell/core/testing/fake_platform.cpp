#include "shell/core/testing/fake_platform.h"

#include <algorithm>
#include <utility>

namespace tavorin::shell::testing {

namespace {

// Used for the offMain messages; "?" covers a value outside the enumeration.
const char* contextName(Context context) {
  switch (context) {
    case Context::main: return "main";
    case Context::background: return "background";
    case Context::readerQueue: return "reader queue";
    case Context::processQueue: return "process queue";
  }
  return "?";
}

// Stores each call into the shared WindowState after the main-context check. Only setTitle,
// setContentView and makeKeyAndOrderFront also go into the event log, so tests can check their
// order.
class FakeWindow final : public Window {
 public:
  FakeWindow(FakePlatform& fake, std::shared_ptr<WindowState> state)
      : fake_(fake), state_(std::move(state)) {}

  void setDelegate(WindowDelegate& delegate) override {
    fake_.requireMain("window.setDelegate");
    state_->delegate = &delegate;
  }
  void setTitle(const std::string& title) override {
    fake_.requireMain("window.setTitle");
    fake_.record("window.setTitle");
    state_->title = title;
  }
  void setMinSize(Size size) override {
    fake_.requireMain("window.setMinSize");
    state_->minSize = size;
  }
  void center() override {
    fake_.requireMain("window.center");
    state_->centered = true;
  }
  void setContentView(std::shared_ptr<View> view) override {
    fake_.requireMain("window.setContentView");
    fake_.record("window.setContentView");
    state_->contentView = std::move(view);
  }
  Rect contentViewBounds() const override {
    fake_.requireMain("window.contentViewBounds");
    // Derived from the creation rect with the origin moved to zero: a contentRect at (200, 300)
    // sized 900 by 600 gives {0, 0, 900, 600}. Nothing later changes it.
    return Rect{0, 0, state_->details.contentRect.width, state_->details.contentRect.height};
  }
  void makeKeyAndOrderFront() override {
    fake_.requireMain("window.makeKeyAndOrderFront");
    fake_.record("window.makeKeyAndOrderFront");
    ++state_->keyAndFrontCount;
  }

 private:
  FakePlatform& fake_;
  std::shared_ptr<WindowState> state_;
};

class FakeView final : public View {};

class FakeLabel final : public Label {
 public:
  FakeLabel(FakePlatform& fake, std::shared_ptr<WelcomeState> state)
      : fake_(fake), state_(std::move(state)) {}
  // Writes into the WelcomeState that makeWelcomeView seeded with the layout's initial status
  // text.
  void setStringValue(const std::string& text) override {
    fake_.requireMain("status.setStringValue");
    state_->statusText = text;
  }

 private:
  FakePlatform& fake_;
  std::shared_ptr<WelcomeState> state_;
};

class FakeSpinner final : public Spinner {
 public:
  FakeSpinner(FakePlatform& fake, std::shared_ptr<WelcomeState> state)
      : fake_(fake), state_(std::move(state)) {}
  void startAnimation() override {
    fake_.requireMain("spinner.startAnimation");
    fake_.record("spinner.start");
    state_->spinnerAnimating = true;
  }
  void stopAnimation() override {
    fake_.requireMain("spinner.stopAnimation");
    fake_.record("spinner.stop");
    state_->spinnerAnimating = false;
  }

 private:
  FakePlatform& fake_;
  std::shared_ptr<WelcomeState> state_;
};

// Loads go both into the event log and into WebViewState; scripts are only stored.
class FakeWebView final : public WebView {
 public:
  FakeWebView(FakePlatform& fake, std::shared_ptr<WebViewState> state)
      : fake_(fake), state_(std::move(state)) {}
  void setAutoresizingMask(unsigned mask) override {
    fake_.requireMain("web.setAutoresizingMask");
    state_->autoresizingMask = mask;
  }
  void setNavigationDelegate(NavigationDelegate& delegate) override {
    fake_.requireMain("web.setNavigationDelegate");
    state_->navigationDelegate = &delegate;
  }
  void setUiDelegate(UiDelegate& delegate) override {
    fake_.requireMain("web.setUiDelegate");
    state_->uiDelegate = &delegate;
  }
  void loadRequest(const UrlRequest& request) override {
    fake_.requireMain("web.loadRequest");
    fake_.record("web.load " + request.url);
    state_->loads.push_back(request);
  }
  void evaluateJavaScript(const std::string& script) override {
    fake_.requireMain("web.evaluateJavaScript");
    state_->scripts.push_back(script);
  }

 private:
  FakePlatform& fake_;
  std::shared_ptr<WebViewState> state_;
};

// Serves chunks queued by writeOutput one per availableData call, oldest first, and returns empty
// whenever the queue is drained.
class FakePipe final : public Pipe {
 public:
  explicit FakePipe(std::shared_ptr<PipeState> state) : state_(std::move(state)) {}
  void setReadabilityHandler(std::function<void()> handler) override {
    // Counts each clearing of the handler, which is how a test sees that the shell stopped
    // reading.
    if (!handler) ++state_->handlerRemovals;
    state_->handler = std::move(handler);
  }
  std::string availableData() override {
    if (state_->chunks.empty()) return {};
    std::string chunk = std::move(state_->chunks.front());
    state_->chunks.pop_front();
    return chunk;
  }

 private:
  std::shared_ptr<PipeState> state_;
};

// Behaviour is looked up in FakePlatform::programs by executable, so every process of one program
// follows the same script.
class FakeProcess final : public Process {
 public:
  FakeProcess(FakePlatform& fake, std::shared_ptr<ProcessState> state)
      : fake_(fake), state_(std::move(state)) {}
  void setTerminationHandler(std::function<void()> handler) override {
    state_->terminationHandler = std::move(handler);
  }
  bool launch() override {
    // Logged and its context noted before the refusal check, so a refused launch still shows in
    // the log and in launchedFrom.
    fake_.record("process.launch " + state_->details.executable);
    state_->launchedFrom = fake_.context();
    if (fake_.behaviourOf(state_->details.executable).refuseLaunch) return false;
    state_->launched = true;
    state_->running = true;
    return true;
  }
  // Does not block. It ends the process at once with the scripted status. A call on main, or a
  // wait on a program without an exit status, is logged in offMain, and in the latter case the
  // process stays running.
  void waitUntilExit() override {
    if (fake_.context() == Context::main) fake_.offMain.push_back("waitUntilExit on main");
    const ProcessBehaviour& behaviour = fake_.behaviourOf(state_->details.executable);
    if (!behaviour.exitStatus) {
      fake_.offMain.push_back("waited for a process that never ends");
      return;
    }
    state_->running = false;
    state_->status = *behaviour.exitStatus;
  }
  int terminationStatus() const override { return state_->status; }
  bool isRunning() const override { return state_->running; }
  void terminate() override {
    fake_.requireMain("process.terminate");
    fake_.record("process.terminate " + state_->details.executable);
    // A signal is counted only while running, so terminating an ended process is logged but not
    // counted.
    if (state_->running) ++state_->terminateSignals;
  }

 private:
  FakePlatform& fake_;
  std::shared_ptr<ProcessState> state_;
};

class FakeRunningApplication final : public RunningApplication {
 public:
  FakeRunningApplication(FakePlatform& fake, std::shared_ptr<InstanceState> state)
      : fake_(fake), state_(std::move(state)) {}
  std::int64_t processIdentifier() const override { return state_->processIdentifier; }
  bool isTerminated() const override {
    // The count lives in the shared state, so even this const query records how often the shell
    // polled.
    ++state_->terminatedQueries;
    return state_->terminated;
  }
  void terminate() override {
    fake_.requireMain("runningApplication.terminate");
    fake_.record("quit request " + std::to_string(state_->processIdentifier));
    // Stamped with the fake clock so tests can check the spacing of quit requests.
    state_->quitRequestsAt.push_back(fake_.now());
  }

 private:
  FakePlatform& fake_;
  std::shared_ptr<InstanceState> state_;
};

class FakeDownload final : public Download {
 public:
  // Refers to state owned by downloadStates_; the unique_ptr there keeps its address fixed as the
  // vector grows.
  explicit FakeDownload(DownloadState& state) : state_(state) {}
  void setDelegate(DownloadDelegate& delegate) override { state_.delegate = &delegate; }
  DownloadState& state() { return state_; }

 private:
  DownloadState& state_;
};

}  // namespace

FakePlatform::FakePlatform() = default;

// --- Driving -----------------------------------------------------------------

void FakePlatform::runIn(Context context, const std::function<void()>& work) {
  // The previous context is restored afterwards, so nested runIn calls, such as a handler that
  // drives another, unwind to the right context.
  const Context previous = std::exchange(context_, context);
  work();
  context_ = previous;
}

void FakePlatform::runMain() {
  // Re-checks the queue on each pass, so tasks queued by a running task also run; stops as soon as
  // the application has ended.
  while (!ended && !mainQueue_.empty()) {
    Task task = std::move(mainQueue_.front());
    mainQueue_.pop_front();
    runIn(Context::main, task);
  }
}

void FakePlatform::runBackground() {
  while (!ended && !backgroundQueue_.empty()) {
    Task task = std::move(backgroundQueue_.front());
    backgroundQueue_.pop_front();
    runIn(Context::background, task);
  }
}

void FakePlatform::settle() {
  // Alternates the two queues until both are empty, because main tasks can queue background work
  // and the reverse.
  while (!ended && (!mainQueue_.empty() || !backgroundQueue_.empty())) {
    runMain();
    runBackground();
  }
}

// Fires delayed tasks by due time, ties broken by scheduling order. The clock moves to each task's
// due time, the task runs on main, and the queues settle, so a task scheduled inside the window
// also fires. At now 0, advance(2.5) with tasks due at 1 and 3 runs the first at 1 and leaves the
// second; the clock then ends at 2.5.
void FakePlatform::advance(double seconds) {
  const double target = now_ + seconds;
  settle();
  while (!ended) {
    auto next = std::min_element(delayed_.begin(), delayed_.end(),
                                 [](const Delayed& a, const Delayed& b) {
                                   return a.due < b.due ||
                                          (a.due == b.due && a.sequence < b.sequence);
                                 });
    // A task due exactly at the target still fires.
    if (next == delayed_.end() || next->due > target) break;
    now_ = next->due;
    mainQueue_.push_back(std::move(next->task));
    delayed_.erase(next);
    settle();
  }
  // If the application ended midway, the clock stays at the last fired due time.
  if (!ended) now_ = target;
}

void FakePlatform::launch() {
  requireMain("launch");
  if (applicationDelegate != nullptr) applicationDelegate->applicationDidFinishLaunching();
}

void FakePlatform::requestQuit() { terminate(); }

// The delegate may keep the window. After a close, the application ends only if its delegate wants
// termination after the last window and then answers now in applicationShouldTerminate. Returns
// whether the window closed.
bool FakePlatform::pressCloseButton() {
  if (!window || window->closed || window->delegate == nullptr || ended) return false;
  if (!window->delegate->windowShouldClose()) return false;
  window->closed = true;
  if (applicationDelegate != nullptr &&
      applicationDelegate->applicationShouldTerminateAfterLastWindowClosed()) {
    terminate();
  }
  return true;
}

bool FakePlatform::reopen() {
  return applicationDelegate != nullptr && applicationDelegate->applicationShouldHandleReopen(false);
}

void FakePlatform::writeOutput(std::size_t pipeIndex, const std::string& bytes) {
  PipeState& state = *pipes_.at(pipeIndex);
  state.chunks.push_back(bytes);
  // The handler is copied before the call because it may clear or replace itself through
  // setReadabilityHandler while running, which would otherwise destroy the function being
  // executed.
  if (std::function<void()> handler = state.handler) runIn(Context::readerQueue, handler);
}

void FakePlatform::closeOutput(std::size_t pipeIndex) {
  PipeState& state = *pipes_.at(pipeIndex);
  // Once the remaining chunks are read, availableData returns empty, which the reader takes as the
  // end.
  state.atEnd = true;
  if (std::function<void()> handler = state.handler) runIn(Context::readerQueue, handler);
}

void FakePlatform::endProcess(std::size_t index, int status) {
  ProcessState& state = *processes_.at(index);
  state.running = false;
  state.status = status;
  // Copied for the same reason as the readability handler: the handler may replace itself while it
  // runs.
  if (std::function<void()> handler = state.terminationHandler) {
    runIn(Context::processQueue, handler);
  }
}

NavigationActionPolicy FakePlatform::navigate(const NavigationAction& action) {
  // These drivers call the delegates the shell installed directly, so makeWebView and the matching
  // setter must have run first.
  return webView->navigationDelegate->webViewDecidePolicyFor(action);
}

void FakePlatform::requestNewWindow(const NavigationAction& action) {
  webView->uiDelegate->webViewCreateWebViewWith(action);
}

void FakePlatform::postPageMessage(const PageMessage& message) {
  for (const ScriptMessageHandlerEntry& entry : webView->configuration.scriptMessageHandlers) {
    // Every handler registered under the message's name receives it, in registration order; a name
    // with no handler is ignored.
    if (entry.name == message.name) entry.handler->userContentControllerDidReceive(message);
  }
}

DownloadState& FakePlatform::startDownload(const NavigationAction& action) {
  auto state = std::make_unique<DownloadState>();
  auto download = std::make_unique<FakeDownload>(*state);
  // The reference stays valid after the move, because the state sits behind a unique_ptr kept for
  // the rest of the test.
  DownloadState& result = *state;
  webView->navigationDelegate->webViewNavigationActionDidBecomeDownload(action, *download);
  downloads_.push_back(std::move(download));
  downloadStates_.push_back(std::move(state));
  return result;
}

void FakePlatform::askDestination(DownloadState& download, const std::string& suggestedFilename) {
  Download* object = nullptr;
  for (const auto& candidate : downloads_) {
    // Finds the download object whose state is this one, by address.
    if (&static_cast<FakeDownload&>(*candidate).state() == &download) object = candidate.get();
  }
  download.delegate->downloadDecideDestination(
      *object, suggestedFilename, [&download](std::optional<std::string> destination) {
        // Counts every answer, so a test can check that the shell answers exactly once.
        ++download.answers;
        download.destination = std::move(destination);
      });
}

void FakePlatform::endSheet(std::size_t index, ModalResponse response,
                            std::vector<std::string> chosenPaths) {
  SheetRecord& sheet = sheets.at(index);
  sheet.ended = true;
  switch (sheet.kind) {
    case SheetKind::alert:
      sheet.alertCompletion(response);
      break;
    case SheetKind::openPanel:
      sheet.openCompletion(response, std::move(chosenPaths));
      break;
    case SheetKind::savePanel:
      // A save panel gets the first chosen path, or none when the list is empty.
      sheet.saveCompletion(response, chosenPaths.empty()
                                         ? std::nullopt
                                         : std::optional<std::string>(chosenPaths.front()));
      break;
  }
}

InstanceState& FakePlatform::addInstance(std::int64_t processIdentifier,
                                         std::string bundleIdentifier) {
  auto state = std::make_shared<InstanceState>();
  state->processIdentifier = processIdentifier;
  state->bundleIdentifier = std::move(bundleIdentifier);
  instances_.push_back(state);
  return *state;
}

void FakePlatform::requireMain(const char* call) {
  if (context_ != Context::main) {
    offMain.push_back(std::string(call) + " from " + contextName(context_));
  }
}

const ProcessBehaviour& FakePlatform::behaviourOf(const std::string& executable) const {
  const auto found = programs.find(executable);
  // A program the test did not script gets defaultBehaviour_.
  return found == programs.end() ? defaultBehaviour_ : found->second;
}

// --- Dispatch ----------------------------------------------------------------

void FakePlatform::asyncMain(Task task) {
  // Tasks posted after the application ended are dropped, so nothing runs after the end.
  if (!ended) mainQueue_.push_back(std::move(task));
}

void FakePlatform::asyncMainAfter(std::chrono::milliseconds delay, Task task) {
  requireMain("asyncMainAfter");
  if (ended) return;
  // Seconds on the fake clock: a 1000 ms delay posted at now 3.0 is due at 4.0. The sequence
  // number breaks ties between equal due times.
  const double due = now_ + std::chrono::duration<double>(delay).count();
  delayed_.push_back(Delayed{due, sequence_++, std::move(task)});
}

void FakePlatform::asyncBackground(Task task) {
  if (!ended) backgroundQueue_.push_back(std::move(task));
}

// --- Application -------------------------------------------------------------

void FakePlatform::setDelegate(ApplicationDelegate& delegate) { applicationDelegate = &delegate; }

void FakePlatform::setActivationPolicyRegular() { regularActivationPolicy = true; }

// Does not loop. It launches, then runs whileRunning, the test's script of events, and returns.
void FakePlatform::run() {
  ++runCount;
  launch();
  if (whileRunning) whileRunning();
}

void FakePlatform::setMainMenu(const std::vector<MenuItem>& applicationMenu) {
  requireMain("setMainMenu");
  mainMenu = applicationMenu;
}

void FakePlatform::activateIgnoringOtherApps() {
  requireMain("activateIgnoringOtherApps");
  record("app.activate");
  ++activations;
}

void FakePlatform::terminate() {
  requireMain("terminate");
  // Only a now reply ends the application. Every reply is kept in terminateReplies, so a test can
  // see a deferred answer and finish that flow later.
  if (ended || applicationDelegate == nullptr) return;
  record("app.terminate");
  const TerminateReply reply = applicationDelegate->applicationShouldTerminate();
  terminateReplies.push_back(reply);
  // ended is checked again because applicationShouldTerminate may itself call terminate and end
  // the application first.
  if (reply == TerminateReply::now && !ended) {
    applicationDelegate->applicationWillTerminate();
    record("app.ended");
    ended = true;
    // Clearing every queue means no pending or delayed task runs after the end.
    mainQueue_.clear();
    delayed_.clear();
    backgroundQueue_.clear();
  }
}

// --- Ui ------------------------------------------------------------------------

std::unique_ptr<Window> FakePlatform::makeWindow(const WindowStyle& details) {
  requireMain("makeWindow");
  // Replaces any earlier WindowState, so tests see only the latest window.
  window = std::make_shared<WindowState>();
  window->details = details;
  return std::make_unique<FakeWindow>(*this, window);
}

WelcomeView FakePlatform::makeWelcomeView(const WelcomeLayout& details) {
  requireMain("makeWelcomeView");
  welcome = std::make_shared<WelcomeState>();
  welcome->details = details;
  welcome->statusText = details.statusText;
  welcomeView = std::make_shared<FakeView>();
  return WelcomeView{welcomeView, std::make_shared<FakeLabel>(*this, welcome),
                     std::make_shared<FakeSpinner>(*this, welcome)};
}

std::shared_ptr<WebView> FakePlatform::makeWebView(const WebViewConfiguration& configuration,
                                                   Rect frame) {
  requireMain("makeWebView");
  record("makeWebView");
  webView = std::make_shared<WebViewState>();
  webView->configuration = configuration;
  webView->frame = frame;
  auto object = std::make_shared<FakeWebView>(*this, webView);
  // The object is kept alongside its state, so a test can reach the same web view the shell
  // received.
  webViewObject = object;
  return object;
}

ModalResponse FakePlatform::runModalAlert(const AlertContent& alert) {
  requireMain("runModalAlert");
  record("alert " + alert.messageText);
  modalAlerts.push_back(ModalAlertRecord{alert, now_});
  // Answers with answerModalAlert when the test set one, otherwise with the first button. Each
  // alert is logged with the fake time it appeared.
  return answerModalAlert ? answerModalAlert(alert) : alertFirstButtonReturn;
}

void FakePlatform::beginAlertSheet(Window& /*target*/, const AlertContent& alert,
                                   SheetCompletion completion) {
  requireMain("beginAlertSheet");
  SheetRecord sheet;
  sheet.kind = SheetKind::alert;
  sheet.alert = alert;
  sheet.alertCompletion = std::move(completion);
  sheets.push_back(std::move(sheet));
}

void FakePlatform::beginOpenPanelSheet(Window& /*target*/, const OpenPanelOptions& panel,
                                       OpenPanelCompletion completion) {
  requireMain("beginOpenPanelSheet");
  SheetRecord sheet;
  sheet.kind = SheetKind::openPanel;
  sheet.openPanel = panel;
  sheet.openCompletion = std::move(completion);
  sheets.push_back(std::move(sheet));
}

void FakePlatform::beginSavePanelSheet(Window& /*target*/, const SavePanelOptions& panel,
                                       SavePanelCompletion completion) {
  requireMain("beginSavePanelSheet");
  SheetRecord sheet;
  sheet.kind = SheetKind::savePanel;
  sheet.savePanel = panel;
  sheet.saveCompletion = std::move(completion);
  sheets.push_back(std::move(sheet));
}

// --- Processes -----------------------------------------------------------------

std::unique_ptr<Pipe> FakePlatform::makePipe() {
  auto state = std::make_shared<PipeState>();
  // Pipes are numbered by creation order; that index is the pipeIndex of writeOutput and
  // closeOutput.
  pipes_.push_back(state);
  return std::make_unique<FakePipe>(state);
}

std::unique_ptr<Process> FakePlatform::makeProcess(const ProcessLaunch& details) {
  auto state = std::make_shared<ProcessState>();
  state->details = details;
  // Processes are numbered by creation order; that index is the one endProcess takes.
  processes_.push_back(state);
  return std::make_unique<FakeProcess>(*this, state);
}

// --- Bundle, folders, workspace, instances, output -----------------------------

std::optional<std::string> FakePlatform::resourceFolder() { return resources; }

InfoValue FakePlatform::infoValue(std::string_view key) {
  // Unlike resourceFolder, which the interface allows on any thread, this lookup is checked for
  // the main context. A key absent from `info` gives InfoValueMissing.
  requireMain("infoValue");
  const auto found = info.find(std::string(key));
  return found == info.end() ? InfoValue{InfoValueMissing{}} : found->second;
}

std::string FakePlatform::homeDirectoryForCurrentUser() {
  requireMain("homeDirectoryForCurrentUser");
  return home;
}

std::vector<std::string> FakePlatform::applicationPathsForBundleIdentifier(std::string_view id) {
  requireMain("applicationPathsForBundleIdentifier");
  // Every asked identifier is logged, repeats included.
  askedBundleIdentifiers.emplace_back(id);
  const auto found = installedApplications.find(std::string(id));
  return found == installedApplications.end() ? std::vector<std::string>{} : found->second;
}

void FakePlatform::openUrl(const std::string& url) {
  requireMain("openUrl");
  openedUrls.push_back(url);
}

std::vector<std::unique_ptr<RunningApplication>> FakePlatform::withBundleIdentifier(
    std::string_view id) {
  requireMain("runningApplications");
  std::vector<std::unique_ptr<RunningApplication>> found;
  for (const auto& instance : instances_) {
    if (instance->bundleIdentifier == id) {
      // Each call builds fresh wrappers over the shared instance state, so a quit request or
      // termination flag set through one lookup is seen through any later one.
      found.push_back(std::make_unique<FakeRunningApplication>(*this, instance));
    }
  }
  return found;
}

std::int64_t FakePlatform::currentProcessIdentifier() { return ownProcessIdentifier; }

// Appends the text exactly as given, with no line ending added.
void FakePlatform::write(std::string_view text) { standardOutputText += text; }

}  // namespace tavorin::shell::testing
