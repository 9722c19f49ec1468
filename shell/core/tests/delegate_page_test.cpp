// Serving the Setup page: navigations, new windows, dialogs, downloads and
// the Page bridge, through the delegates the web view was given.

#include "shell/core/tests/case_name.h"
#include "shell/core/tests/delegate_fixture.h"

namespace tavorin::shell::testing {
namespace {

class PageTest : public DelegateTest {
 protected:
  void SetUp() override { showPage(); }
};

struct PolicyCase {
  const char* name;
  const char* url;  // null: the action has no URL
  bool asksForDownload;
  NavigationActionPolicy policy;
  // The URLs expected to be handed to the browser, in order.
  std::vector<std::string> opened;
};

class NavigationScenarioTest : public DelegateTest,
                               public ::testing::WithParamInterface<PolicyCase> {
 protected:
  void SetUp() override { showPage(); }
};

TEST_P(NavigationScenarioTest, AnswersAtOnceAndOpensHttpsInTheBrowser) {
  const PolicyCase& c = GetParam();
  NavigationAction action;
  if (c.url != nullptr) action.requestUrl = c.url;
  action.shouldPerformDownload = c.asksForDownload;
  // navigate returns the policy at once.
  EXPECT_EQ(fake.navigate(action), c.policy);
  EXPECT_EQ(fake.openedUrls, GetParam().opened);
}

// Worked example: unparsable has a blank in its host, so parseUrl refuses it, and it is cancelled
// without being opened even though it starts with https.
INSTANTIATE_TEST_SUITE_P(
    Actions, NavigationScenarioTest,
    ::testing::Values(
        PolicyCase{"page", "http://127.0.0.1:8765/step2#x", false, NavigationActionPolicy::allow,
                   {}},
        PolicyCase{"download", "http://127.0.0.1:8765/log.zip", true,
                   NavigationActionPolicy::download, {}},
        PolicyCase{"blob", "blob:http://127.0.0.1:8765/0d9e", true,
                   NavigationActionPolicy::download, {}},
        PolicyCase{"https", "https://example.org/docs?a=1", false,
                   NavigationActionPolicy::cancel, {"https://example.org/docs?a=1"}},
        PolicyCase{"otherPort", "http://127.0.0.1:8766/", false, NavigationActionPolicy::cancel,
                   {}},
        PolicyCase{"noUrl", nullptr, false, NavigationActionPolicy::cancel, {}},
        PolicyCase{"unparsable", "https://exa mple.org/", false, NavigationActionPolicy::cancel,
                   {}}),
    CaseName());

// The web engine reports http://127.0.0.1:80/x as http://127.0.0.1/x; its
// first load must still be followed, or the window stays blank.
TEST_F(DelegateTest, AnAddressOnTheDefaultPortIsFollowedAsTheEngineReportsIt) {
  // showPage cannot be used here because it writes a different address.
  startSetup();
  fake.writeOutput(0, "TAVORIN_SETUP_URL=http://127.0.0.1:80/x\n");
  fake.settle();
  ASSERT_TRUE(fake.webView);
  ASSERT_EQ(fake.webView->loads.size(), 1u);
  EXPECT_EQ(fake.webView->loads[0].url, "http://127.0.0.1:80/x");
  // The form the engine reports, without :80, matches, because the origin drops http's default
  // port; port 8080 still differs.
  EXPECT_EQ(fake.navigate({"http://127.0.0.1/x", false}), NavigationActionPolicy::allow);
  EXPECT_EQ(fake.navigate({"http://127.0.0.1:8080/x", false}), NavigationActionPolicy::cancel);
  // The same origin as one without a port: the bridge serves neither.
  delegate->userContentControllerDidReceive({"locateProgram", true, "http", "127.0.0.1", 0});
  // A port-0 message is not matched against an origin without a port, so no sheet opens.
  EXPECT_TRUE(fake.sheets.empty());
}

// The http popup and the request without a URL open nothing.
TEST_F(PageTest, NewWindowOpensOnlyHttpsInTheBrowser) {
  fake.requestNewWindow({"http://127.0.0.1:8765/popup", false});
  fake.requestNewWindow({"https://example.org/", false});
  fake.requestNewWindow({std::nullopt, false});
  EXPECT_EQ(fake.openedUrls, std::vector<std::string>{"https://example.org/"});
}

TEST_F(PageTest, AlertAnswersThePageOnlyWhenItsSheetEnds) {
  int answers = 0;
  // The completion is held until the sheet ends, so the page waits for the user.
  fake.webView->uiDelegate->webViewRunJavaScriptAlertPanel("", [&] { ++answers; });
  ASSERT_EQ(fake.sheets.size(), 1u);
  EXPECT_EQ(fake.sheets[0].alert, (AlertContent{"Tavorin", "", {}}));
  EXPECT_EQ(answers, 0);
  fake.endSheet(0, alertFirstButtonReturn);
  EXPECT_EQ(answers, 1);
}

TEST_F(PageTest, ConfirmationIsTrueOnlyForItsFirstButton) {
  std::vector<bool> answers;
  for (int i = 0; i < 3; ++i) {
    // All three sheets are open at once, and each answer depends only on how its own sheet ends.
    fake.webView->uiDelegate->webViewRunJavaScriptConfirmPanel(
        "Löschen?", [&](bool confirmed) { answers.push_back(confirmed); });
  }
  EXPECT_EQ(fake.sheets[0].alert, (AlertContent{"Tavorin", "Löschen?", {"Bestätigen", "Abbrechen"}}));
  fake.endSheet(0, alertFirstButtonReturn);
  fake.endSheet(1, alertSecondButtonReturn);
  fake.endSheet(2, modalResponseCancel);
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

TEST_F(PageTest, FileInputGetsFilesOnlyAndNothingWhenCancelled) {
  using Answer = std::optional<std::vector<std::string>>;
  std::vector<Answer> answers;
  auto record = [&](Answer answer) { answers.push_back(std::move(answer)); };
  // The page's first flag is not passed on, since both panels show false in that position, while
  // the second flag is copied.
  fake.webView->uiDelegate->webViewRunOpenPanel({true, true}, record);
  fake.webView->uiDelegate->webViewRunOpenPanel({false, false}, record);

  EXPECT_EQ(fake.sheets[0].openPanel, (OpenPanelOptions{false, std::nullopt, true, std::nullopt}));
  EXPECT_EQ(fake.sheets[1].openPanel, (OpenPanelOptions{false, std::nullopt, false, std::nullopt}));
  fake.endSheet(0, modalResponseOK, {"/tmp/a.txt", "/tmp/b.txt"});
  // A cancelled panel answers with nothing, even if paths were chosen.
  fake.endSheet(1, modalResponseCancel, {"/tmp/ignored"});
  EXPECT_EQ(answers, (std::vector<Answer>{std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"},
                                          std::nullopt}));
}

TEST_F(PageTest, DownloadAsksForItsDestinationWithTheLastNameComponent) {
  const NavigationAction action{"http://127.0.0.1:8765/export", true};
  ASSERT_EQ(fake.navigate(action), NavigationActionPolicy::download);
  DownloadState& chosen = fake.startDownload(action);
  DownloadState& cancelled = fake.startDownload(action);
  DownloadState& withoutPath = fake.startDownload(action);
  EXPECT_EQ(chosen.delegate, delegate.get());

  // The suggested name is cut to its last component before the save panel shows it.
  fake.askDestination(chosen, "reports/2024/summary.pdf");
  fake.askDestination(cancelled, "a.pdf");
  fake.askDestination(withoutPath, "b.pdf");
  EXPECT_EQ(fake.sheets[0].savePanel, SavePanelOptions{"summary.pdf"});
  // Nothing is answered until the sheet ends.
  EXPECT_EQ(chosen.answers, 0);

  fake.endSheet(0, modalResponseOK, {"/Users/tester/Downloads/summary.pdf"});
  fake.endSheet(1, modalResponseCancel, {"/Users/tester/Downloads/a.pdf"});
  // OK without a path still answers once, but with no destination.
  fake.endSheet(2, modalResponseOK);
  EXPECT_EQ(chosen.answers, 1);
  EXPECT_EQ(chosen.destination, "/Users/tester/Downloads/summary.pdf");
  EXPECT_EQ(cancelled.answers, 1);
  EXPECT_FALSE(cancelled.destination);
  EXPECT_EQ(withoutPath.answers, 1);
  EXPECT_FALSE(withoutPath.destination);
}

// Matches the shown page's origin from the main frame, so it is served.
const PageMessage trustedMessage{"locateProgram", true, "http", "127.0.0.1", 8765};

TEST_F(PageTest, BridgeAnswersOncePerChosenItem) {
  fake.postPageMessage(trustedMessage);
  fake.postPageMessage(trustedMessage);
  fake.postPageMessage(trustedMessage);
  ASSERT_EQ(fake.sheets.size(), 3u);
  EXPECT_EQ(fake.sheets[0].openPanel,
            (OpenPanelOptions{false, true, false, std::string("KI-Programm auswählen")}));

  // The sheets are ended out of order: scripts follow the order of the endings, and the cancelled
  // one adds none.
  fake.endSheet(1, modalResponseOK, {"/Applications/Orca.app"});
  fake.endSheet(0, modalResponseCancel);
  fake.endSheet(2, modalResponseOK, {"/Users/jö/KI \"Tools\"/Codex.app"});
  EXPECT_EQ(fake.webView->scripts,
            (std::vector<std::string>{
                "window.dispatchEvent(new CustomEvent('tavorin-program-selected', {detail: "
                "{\"path\":\"\\/Applications\\/Orca.app\"}}))",
                "window.dispatchEvent(new CustomEvent('tavorin-program-selected', {detail: "
                "{\"path\":\"\\/Users\\/jö\\/KI \\\"Tools\\\"\\/Codex.app\"}}))"}));
}

// Senders that differ in frame, host or port open no sheet at all.
TEST_F(PageTest, BridgeIgnoresUntrustedSendersAndUnusableChoices) {
  fake.postPageMessage({"locateProgram", false, "http", "127.0.0.1", 8765});
  fake.postPageMessage({"locateProgram", true, "http", "localhost", 8765});
  fake.postPageMessage({"locateProgram", true, "http", "127.0.0.1", 8766});
  EXPECT_TRUE(fake.sheets.empty());

  fake.postPageMessage(trustedMessage);
  fake.postPageMessage(trustedMessage);
  fake.endSheet(0, modalResponseOK, {});                  // no item
  fake.endSheet(1, modalResponseOK, {"/Volumes/\xFF.app"});  // not writable as JSON
  EXPECT_TRUE(fake.webView->scripts.empty());
}

using BridgeTest = DelegateTest;

// Before any page is shown there is no trusted origin, so even the matching message is refused.
TEST_F(BridgeTest, RefusesMessagesBeforeThePageIsShown) {
  startSetup();
  delegate->userContentControllerDidReceive(trustedMessage);
  EXPECT_TRUE(fake.sheets.empty());
}

}  // namespace
}  // namespace tavorin::shell::testing
