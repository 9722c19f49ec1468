// The Setup application: its launch, the Setup address line, its end.

#include "shell/core/tests/delegate_fixture.h"

namespace tavorin::shell::testing {
namespace {

using SetupTest = DelegateTest;

// Process 0 is the Preparation script and process 1 is the Setup application, so the Setup checks
// read index 1 while the only pipe so far is pipe 0.
TEST_F(SetupTest, StartsTheSetupApplicationWithItsOutputOnAPipe) {
  startSetup();
  const ProcessState& setup = fake.process(1);
  EXPECT_EQ(setup.details.executable, setupPython);
  EXPECT_EQ(setup.details.arguments,
            (std::vector<std::string>{setupFolder + "/scripts/setup_desktop.py", "--app-window"}));
  EXPECT_EQ(setup.details.workingFolder, setupFolder);
  // Standard output has to be a pipe because the address line is read from it through pipe 0's
  // handler, which the next checks expect to be installed; standard error is discarded.
  ASSERT_TRUE(std::holds_alternative<std::reference_wrapper<Pipe>>(setup.details.standardOutput));
  EXPECT_TRUE(std::holds_alternative<NullDevice>(setup.details.standardError));
  EXPECT_TRUE(fake.pipe(0).handler);
  EXPECT_TRUE(setup.terminationHandler);
  // The Welcome view stays, its spinner turning, until the page replaces it.
  EXPECT_TRUE(fake.welcome->spinnerAnimating);
  // No web view is made at launch; the window still holds the Welcome view.
  EXPECT_EQ(fake.window->contentView, fake.welcomeView);
}

TEST_F(SetupTest, RefusedLaunchShowsItsAlert) {
  // A behaviour with its first field set and no exit status makes that launch fail, as in the
  // bashMissing outcome. The script exits with 0, so the run gets as far as trying to start the
  // Setup application.
  fake.programs[setupPython] = ProcessBehaviour{true, std::nullopt};
  fake.programs[preparationShell] = ProcessBehaviour{false, 0};
  start();
  fake.settle();
  expectOneFailureAlert(texts::setupNotStarted);
}

// The key "TAVORIN_SETUP_URL=" arrives across two writes. Output is only acted on once a line feed
// ends the line, so after the first settle there is still no web view.
TEST_F(SetupTest, AddressSplitInsideTheKeyIsShownOnceItsLineFeedArrives) {
  startSetup();
  fake.writeOutput(0, "starting\nTAVORIN_SE");
  fake.writeOutput(0, "TUP_URL=http://127.0.0.1:8765/setup");
  fake.settle();
  EXPECT_FALSE(fake.webView);
  fake.writeOutput(0, "\n");
  fake.settle();

  ASSERT_TRUE(fake.webView);
  const WebViewState& web = *fake.webView;
  // The page gets a non-persistent data store and a single message handler, "locateProgram", which
  // the delegate serves. The frame is the same 820 by 760 as the window built at start-up.
  EXPECT_TRUE(web.configuration.nonPersistentWebsiteDataStore);
  ASSERT_EQ(web.configuration.scriptMessageHandlers.size(), 1u);
  EXPECT_EQ(web.configuration.scriptMessageHandlers[0].name, "locateProgram");
  EXPECT_EQ(web.configuration.scriptMessageHandlers[0].handler, delegate.get());
  EXPECT_EQ(web.frame, (Rect{0, 0, 820, 760}));
  EXPECT_EQ(web.autoresizingMask, 18u);
  EXPECT_EQ(web.navigationDelegate, delegate.get());
  EXPECT_EQ(web.uiDelegate, delegate.get());
  EXPECT_EQ(fake.window->contentView, fake.webViewObject);
  ASSERT_EQ(web.loads.size(), 1u);
  EXPECT_EQ(web.loads[0].url, "http://127.0.0.1:8765/setup");
  EXPECT_EQ(web.loads[0].cachePolicy, 0);
  EXPECT_EQ(web.loads[0].timeoutInterval, 60.0);
  // The page is decided by the policy from its first load on.
  EXPECT_EQ(fake.navigate({"http://127.0.0.1:8765/setup", false}), NavigationActionPolicy::allow);
}

// The https line on port 1 is not accepted, so the line ending in "/first" is the first accepted
// one. Later lines, even one in a later write, make no second web view. Navigating to the same
// host on another port is cancelled.
TEST_F(SetupTest, OnlyTheFirstAcceptedAddressIsUsed) {
  startSetup();
  fake.writeOutput(0,
                   "TAVORIN_SETUP_URL=https://127.0.0.1:1/\n"
                   "TAVORIN_SETUP_URL=http://127.0.0.1:8765/first\n"
                   "TAVORIN_SETUP_URL=http://127.0.0.1:9999/second\n");
  fake.writeOutput(0, "TAVORIN_SETUP_URL=http://127.0.0.1:7777/third\n");
  fake.settle();

  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "makeWebView"), 1);
  ASSERT_EQ(fake.webView->loads.size(), 1u);
  EXPECT_EQ(fake.webView->loads[0].url, "http://127.0.0.1:8765/first");
  EXPECT_EQ(fake.navigate({"http://127.0.0.1:9999/", false}), NavigationActionPolicy::cancel);
}

TEST_F(SetupTest, IllFormedBytesBeforeTheAddressDoNotSpoilIt) {
  startSetup();
  // The ill-formed byte sits on a line of its own, and that line does not stop the address line
  // after it from being read.
  fake.writeOutput(0, "caf\xC3\nTAVORIN_SETUP_URL=http://127.0.0.1:8765/\n");
  fake.settle();
  ASSERT_TRUE(fake.webView);
  EXPECT_EQ(fake.webView->loads[0].url, "http://127.0.0.1:8765/");
}

// Without its line feed the address is never complete. Closing the output removes the handler once
// and queues one main-thread step for the last chunk. The process's end then brings the setupEnded
// alert instead of a page.
TEST_F(SetupTest, AddressWithoutLineFeedIsNeverUsedWhenTheApplicationEnds) {
  startSetup();
  fake.writeOutput(0, "TAVORIN_SETUP_URL=http://127.0.0.1:8765/");
  fake.closeOutput(0);
  EXPECT_EQ(fake.pipe(0).handlerRemovals, 1);
  EXPECT_EQ(fake.pendingMainSteps(), 1u);  // the last chunk only
  fake.endProcess(1, 0);
  fake.settle();
  EXPECT_FALSE(fake.webView);
  expectOneFailureAlert(texts::setupEnded);
}

// Runs once for each exit status listed below; every status must lead to the same alert.
class SetupEndTest : public DelegateTest, public ::testing::WithParamInterface<int> {};

TEST_P(SetupEndTest, EndOfTheSetupApplicationShowsTheExitAlertWhateverItsStatus) {
  showPage();
  fake.endProcess(1, GetParam());
  fake.settle();
  expectOneFailureAlert(texts::setupEnded);
}

INSTANTIATE_TEST_SUITE_P(Statuses, SetupEndTest, ::testing::Values(0, 1, 15));

// After applicationWillTerminate the Setup application gets one terminate signal and its pipe
// handler is removed. Late output then queues no main-thread step, and its end with status 143
// shows no alert.
TEST_F(SetupTest, QuittingStopsTheSetupApplicationAndItsEndShowsNothing) {
  showPage();
  // The platform's termination sequence, held open so that the Setup
  // application's end can still be handled.
  delegate->applicationWillTerminate();
  EXPECT_EQ(fake.process(1).terminateSignals, 1);
  EXPECT_EQ(fake.pipe(0).handlerRemovals, 1);
  fake.writeOutput(0, "late output\n");  // no longer read
  EXPECT_EQ(fake.pendingMainSteps(), 0u);
  fake.endProcess(1, 143);
  fake.settle();
  EXPECT_TRUE(fake.modalAlerts.empty());
}

TEST_F(SetupTest, QuitAfterTheSetupApplicationEndedSendsNoSignal) {
  startSetup();
  // Quit arrives while the exit step is still queued. The test expects no terminate signal, no
  // terminate call for the Setup executable, and no alert.
  fake.endProcess(1, 0);  // its exit step is still queued
  fake.requestQuit();
  EXPECT_TRUE(fake.ended);
  EXPECT_EQ(fake.process(1).terminateSignals, 0);
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "process.terminate " + setupPython),
            0);
  EXPECT_TRUE(fake.modalAlerts.empty());
}

}  // namespace
}  // namespace tavorin::shell::testing
