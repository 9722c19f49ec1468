// Start-up, the branch on the switches, reopen, and quitting or closing in
// each phase.

#include "shell/core/takeover.h"
#include "shell/core/tests/delegate_fixture.h"

namespace tavorin::shell::testing {
namespace {

using StartupTest = DelegateTest;

// The version "1.4.2" goes into the title between titleHead and titleTail. The menu holds About, a
// separator and Quit with the key "q". The window is centred, has a minimum size of 440 by 520,
// and is brought to the front and activated exactly once.
TEST_F(StartupTest, BuildsMenuWindowAndWelcomeViewThenPreparesInTheBackground) {
  fake.info["CFBundleShortVersionString"] = std::string("1.4.2");
  start();

  EXPECT_EQ(fake.mainMenu,
            (std::vector<MenuItem>{
                {false, "Über Tavorin", MenuAction::orderFrontStandardAboutPanel, ""},
                {true, "", MenuAction::none, ""},
                {false, "Tavorin beenden", MenuAction::terminate, "q"}}));
  ASSERT_TRUE(fake.window);
  EXPECT_EQ(fake.window->details, (WindowStyle{Rect{0, 0, 820, 760}, true, true, true, true}));
  EXPECT_EQ(fake.window->delegate, delegate.get());
  EXPECT_EQ(fake.window->title, "Tavorin 1.4.2 · Einrichtung");
  EXPECT_EQ(fake.window->minSize, (Size{440, 520}));
  EXPECT_TRUE(fake.window->centered);
  EXPECT_EQ(fake.window->contentView, fake.welcomeView);
  EXPECT_EQ(fake.window->keyAndFrontCount, 1);
  EXPECT_EQ(fake.activations, 1);

  WelcomeLayout expected;
  expected.title = "Willkommen bei Tavorin";
  expected.statusText = std::string(texts::statusAtStart);
  EXPECT_EQ(fake.welcome->details, expected);
  EXPECT_EQ(fake.welcome->statusText, texts::statusAtStart);
  EXPECT_TRUE(fake.welcome->spinnerAnimating);

  // Start-up returns before any preparation work; no takeover check is made.
  EXPECT_EQ(fake.processCount(), 0u);
  // Running the queued background work launches the Preparation script, and the launch is recorded
  // as made from the background context.
  fake.runBackground();
  ASSERT_EQ(fake.processCount(), 1u);
  EXPECT_EQ(fake.process(0).details.executable, preparationShell);
  EXPECT_EQ(fake.process(0).launchedFrom, Context::background);
}

// A version that is not text gives the fallback title. windowTitle does the same for a missing or
// empty version.
TEST_F(StartupTest, TitleWithoutUsableVersion) {
  fake.info["CFBundleShortVersionString"] = InfoValueNotText{};
  start();
  EXPECT_EQ(fake.window->title, "Tavorin einrichten");
}

// With --preview an older instance of the same bundle gets no quit request, even under
// --installer-start. No process starts within 10 seconds, the spinner stays still, and the close
// button ends the application at once with the reply "now".
TEST_F(StartupTest, PreviewShowsTheWelcomeViewOnlyAndMayCloseAtOnce) {
  InstanceState& older = fake.addInstance(100, std::string(ownBundleIdentifier));
  start({"--installer-start", "--preview"});

  EXPECT_FALSE(fake.welcome->spinnerAnimating);
  EXPECT_EQ(fake.welcome->statusText, texts::statusAtStart);
  fake.advance(10);
  EXPECT_EQ(fake.processCount(), 0u);
  EXPECT_TRUE(older.quitRequestsAt.empty());
  EXPECT_EQ(older.terminatedQueries, 0);

  EXPECT_TRUE(fake.pressCloseButton());
  EXPECT_TRUE(fake.ended);
  EXPECT_TRUE(fake.modalAlerts.empty());
  EXPECT_EQ(fake.terminateReplies, std::vector<TerminateReply>{TerminateReply::now});
}

// Each reopen counts one more front-and-key call and one more activation.
TEST_F(StartupTest, ReopenBringsTheWindowToTheFront) {
  start({"--preview"});
  EXPECT_TRUE(fake.reopen());
  EXPECT_EQ(fake.window->keyAndFrontCount, 2);
  EXPECT_EQ(fake.activations, 2);
}

// Both quit requests made while preparing are answered with cancel, and each shows the refusal
// alert. The close button returns false and shows nothing, so two alerts remain. Once the Setup
// application runs, quitting ends the application, signals it once and removes its pipe handler.
TEST_F(StartupTest, QuitIsRefusedWhilePreparingAndGrantedAfter) {
  fake.programs[preparationShell] = ProcessBehaviour{false, 0};
  start();

  fake.requestQuit();
  fake.requestQuit();
  EXPECT_FALSE(fake.pressCloseButton());
  EXPECT_FALSE(fake.ended);
  EXPECT_EQ(fake.terminateReplies,
            (std::vector<TerminateReply>{TerminateReply::cancel, TerminateReply::cancel}));
  ASSERT_EQ(fake.modalAlerts.size(), 2u);  // the close button shows nothing
  EXPECT_EQ(fake.modalAlerts[0].alert,
            (AlertContent{"Installation läuft",
                       "Bitte warte, bis Tavorin die Vorbereitung abgeschlossen hat.", {}}));

  // The script goes on and the Setup application starts.
  fake.settle();
  ASSERT_EQ(fake.processCount(), 2u);
  fake.requestQuit();
  EXPECT_TRUE(fake.ended);
  EXPECT_EQ(fake.modalAlerts.size(), 2u);
  EXPECT_EQ(fake.process(1).terminateSignals, 1);
  EXPECT_EQ(fake.pipe(0).handlerRemovals, 1);
}

// The alert's answer callback lets preparation finish while the refusal alert is open, yet the
// reply stays cancel, because the reply was decided when the request came in. The next request
// quits with no further alert.
TEST_F(StartupTest, ReplyIsFixedWhenTheQuitRequestArrives) {
  fake.programs[preparationShell] = ProcessBehaviour{false, 0};
  start();
  // Preparation finishes while the Quit refusal alert is open.
  fake.answerModalAlert = [this](const AlertContent&) {
    fake.settle();
    return alertFirstButtonReturn;
  };
  fake.requestQuit();
  EXPECT_EQ(fake.terminateReplies, std::vector<TerminateReply>{TerminateReply::cancel});
  EXPECT_FALSE(fake.ended);
  ASSERT_EQ(fake.processCount(), 2u);

  fake.requestQuit();
  EXPECT_TRUE(fake.ended);
  EXPECT_EQ(fake.modalAlerts.size(), 1u);
}

// Closing the window during Setup quits without asking and sends the Setup application one
// terminate signal.
TEST_F(StartupTest, ClosingTheWindowWhileSetupRunsQuitsAndStopsIt) {
  startSetup();
  EXPECT_TRUE(fake.pressCloseButton());
  EXPECT_TRUE(fake.ended);
  EXPECT_TRUE(fake.modalAlerts.empty());
  EXPECT_EQ(fake.process(1).terminateSignals, 1);
}

}  // namespace
}  // namespace tavorin::shell::testing
