#pragma once
// The shell's one object: delegate of the application, its window, the web
// view's navigation, user interface and downloads, and the page's messages.
//
// Phases: `preparing` (from the start; `takingOver` is a stretch of it under
// --installer-start), `previewing` (--preview), `runningSetup` (from
// startSetup), `showingSetup` (from the first accepted address), the Failure
// alert (from fail, in any phase) and `quitting` (from
// applicationWillTerminate). While `preparing` the window will not close and
// every quit request is refused; in every other phase both are granted.
//
// Threads: the stored state below is read and written on the main thread only.
// `prepare` runs on the background worker and `readSetupOutput` and
// `setupTerminated` on platform queues; they touch none of it and hand their
// results to the main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/platform/platform.h"
#include "shell/core/setup_output.h"
#include "shell/core/url.h"

namespace tavorin::shell {

class TavorinDelegate final : public ApplicationDelegate,
                              public NavigationDelegate,
                              public UiDelegate,
                              public DownloadDelegate,
                              public WindowDelegate,
                              public ScriptMessageHandler {
 public:
  // `arguments` is the Shell command line, program path first. The platform
  // must outlive the delegate.
  TavorinDelegate(std::vector<std::string> arguments, Platform& platform);

  TavorinDelegate(const TavorinDelegate&) = delete;
  TavorinDelegate& operator=(const TavorinDelegate&) = delete;

  // Application.
  void applicationDidFinishLaunching() override;
  bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
  TerminateReply applicationShouldTerminate() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;
  void applicationWillTerminate() override;

  // Window.
  bool windowShouldClose() override;

  // Page bridge.
  void userContentControllerDidReceive(const PageMessage& message) override;

  // Navigation policy.
  NavigationActionPolicy webViewDecidePolicyFor(const NavigationAction& action) override;
  void webViewCreateWebViewWith(const NavigationAction& action) override;

  // Page dialogs and downloads.
  void webViewRunJavaScriptAlertPanel(const std::string& message,
                                      std::function<void()> completion) override;
  void webViewRunJavaScriptConfirmPanel(const std::string& message,
                                        std::function<void(bool)> completion) override;
  void webViewRunOpenPanel(
      const OpenPanelParameters& parameters,
      std::function<void(std::optional<std::vector<std::string>>)> completion) override;
  void webViewNavigationActionDidBecomeDownload(const NavigationAction& action,
                                                Download& download) override;
  void downloadDecideDestination(
      Download& download, const std::string& suggestedFilename,
      std::function<void(std::optional<std::string>)> completion) override;

  // The delegate's own steps.
  void resumeAfterPreviousSetup(std::int64_t attempt);  // main thread
  void prepare();                                       // background worker only
  void fail(std::string_view message);                  // main thread; ends the application
  void startSetup();                                    // main thread
  void readSetupOutput(Pipe& pipe);                     // the pipe's reader queue
  void consumeSetupOutput(const std::string& chunk);    // main thread
  void showSetup(const Url& url);                       // main thread
  void setupTerminated();                               // the process's queue
  void programSelected(ModalResponse response, const std::vector<std::string>& chosenPaths);

 private:
  std::optional<Origin> trustedOrigin() const;

  const std::vector<std::string> arguments_;
  Platform& platform_;

  // The shell's state, in the order the shell declares it. Main thread only.
  std::unique_ptr<Window> window;    // set once at launch
  std::shared_ptr<Label> status;     // set once at launch
  std::shared_ptr<Spinner> spinner;  // set once at launch
  std::unique_ptr<Process> setup;    // the Setup application, set at most once
  std::unique_ptr<Pipe> setupPipe;   // its standard output, set at most once
  SetupOutputBuffer setupBuffer;     // output not yet ended by an LF
  std::shared_ptr<WebView> web;      // set at most once: the first accepted address
  std::optional<Url> localOrigin;    // its scheme, host and port are trusted
  bool quitting = false;             // only ever false -> true
  bool preparing = true;             // only ever true -> false
};

}  // namespace tavorin::shell
