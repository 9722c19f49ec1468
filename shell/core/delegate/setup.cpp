// The Setup application: its launch, its output, the first accepted address
// and its end.

#include "shell/core/delegate/tavorin_delegate.h"
#include "shell/core/paths.h"
#include "shell/core/setup_address.h"
#include "shell/core/texts.h"

namespace tavorin::shell {

namespace {

// Joined onto the user's home directory; that folder is the working folder and the base of the
// interpreter and script paths.
constexpr std::string_view setupFolderInHome = "Library/Application Support/Tavorin";
constexpr std::string_view setupInterpreter = ".venv/bin/python";
constexpr std::string_view setupScript = "scripts/setup_desktop.py";
constexpr std::string_view setupArgument = "--app-window";

}  // namespace

void TavorinDelegate::startSetup() {
  // From here windowShouldClose and applicationShouldTerminate grant closing and quitting, since
  // both refuse only while preparing is true.
  preparing = false;

  const std::string folder =
      joinPath(platform_.fileManager().homeDirectoryForCurrentUser(), setupFolderInHome);
  setupPipe = platform_.processes().makePipe();
  ProcessLaunch details;
  details.executable = joinPath(folder, setupInterpreter);
  details.arguments = {joinPath(folder, setupScript), std::string(setupArgument)};
  details.workingFolder = folder;
  // The Setup application's standard output goes into setupPipe, read by the handler below; its
  // error output is discarded.
  details.standardOutput = std::ref(*setupPipe);
  details.standardError = NullDevice{};
  std::unique_ptr<Process> process = platform_.processes().makeProcess(details);

  // The handlers get the pipe itself rather than reading the stored property
  // from their own queues.
  Pipe* pipe = setupPipe.get();
  // Both handlers are installed before launch, so output and termination can't arrive before they
  // exist.
  pipe->setReadabilityHandler([this, pipe] { readSetupOutput(*pipe); });
  process->setTerminationHandler([this] { setupTerminated(); });
  setup = std::move(process);

  // A failed launch goes straight to fail, which shows the Failure alert and ends the application.
  if (!setup->launch()) {
    fail(texts::setupNotStarted);
  }
}

void TavorinDelegate::readSetupOutput(Pipe& pipe) {
  std::string chunk = pipe.availableData();
  // Empty data is taken as the end of the output: the handler is removed so the reader queue stops
  // calling it.
  if (chunk.empty()) {
    pipe.setReadabilityHandler(nullptr);
    return;
  }
  // The chunk is moved into the main-thread task, because setupBuffer is only touched on the main
  // thread.
  platform_.dispatch().asyncMain(
      [this, chunk = std::move(chunk)] { consumeSetupOutput(chunk); });
}

void TavorinDelegate::consumeSetupOutput(const std::string& chunk) {
  // setupBuffer keeps text not yet ended by an LF and returns completed lines only, so a line
  // split across two chunks is parsed once, whole.
  for (const std::string& line : setupBuffer.append(decodeUtf8Lossy(chunk))) {
    // Every line that parses as an address reaches showSetup, which ignores all after the first.
    if (const std::optional<Url> address = parseSetupAddress(line)) {
      showSetup(*address);
    }
  }
}

void TavorinDelegate::showSetup(const Url& url) {
  // Only the first accepted address is used. The window exists from launch on.
  if (web || !window) {
    return;
  }
  // trustedOrigin derives from this, so from now on navigation and page messages are judged
  // against this address.
  localOrigin = url;

  WebViewConfiguration configuration;
  configuration.nonPersistentWebsiteDataStore = true;
  // The page's locateProgram messages reach this delegate, which checks them against localOrigin.
  configuration.scriptMessageHandlers.push_back(
      ScriptMessageHandlerEntry{std::string(locateProgramMessage), this});
  std::shared_ptr<WebView> view =
      platform_.ui().makeWebView(configuration, window->contentViewBounds());
  view->setAutoresizingMask(followWindowSizeMask);
  view->setNavigationDelegate(*this);
  view->setUiDelegate(*this);

  web = view;
  window->setContentView(view);
  web->loadRequest(UrlRequest{url.absoluteString, 0, 60.0});
}

void TavorinDelegate::setupTerminated() {
  // Checked on the main thread, where quitting is written; applicationWillTerminate sets it before
  // ending the process, so a quit shows no Failure alert.
  platform_.dispatch().asyncMain([this] {
    if (!quitting) {
      fail(texts::setupEnded);
    }
  });
}

}  // namespace tavorin::shell
