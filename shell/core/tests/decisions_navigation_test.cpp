/*
 * Table-driven checks of decideNavigation, which takes an action's parsed URL (or none), whether
 * the action asks for a download, and the trusted origin, and returns a NavigationDecision of a
 * policy and a flag for opening the URL in the browser. Each case's text goes through parseUrl
 * first and must parse, so the decision is only ever judged on a real Url. The cases require an
 * exact, case-sensitive match of scheme, host and port before anything is allowed or downloaded.
 * Blob URLs of the origin's own page are accepted only as downloads, and lower-case https is
 * cancelled but handed to the browser. A last test holds newWindowOpensInBrowser to the same
 * lower-case https rule.
 */
#include <gtest/gtest.h>

#include "shell/core/tests/case_name.h"

#include "shell/core/navigation.h"

namespace tavorin::shell {
namespace {

// Short aliases keep each case row on one or two lines.
constexpr auto cancel = NavigationActionPolicy::cancel;
constexpr auto allow = NavigationActionPolicy::allow;
constexpr auto download = NavigationActionPolicy::download;

// The port is written out, so a URL with no port does not match it: in portNotWritten, nullopt
// against 8765 gives cancel.
const Origin trusted{"http", "127.0.0.1", 8765};
// Used to show that a port-less origin matches only URLs without a port, or with http's written
// default 80.
const Origin trustedWithoutPort{"http", "127.0.0.1", std::nullopt};

// One row of the table; the name identifies the case in the generated test name.
struct NavigationCase {
  const char* name;
  std::optional<std::string> request;  // none: the action has no URL
  bool asksForDownload;
  // nullopt stands for no known origin; every such row is cancelled, and only https is still sent
  // to the browser.
  std::optional<Origin> origin;
  // The expected policy, and whether the URL is opened in the browser.
  NavigationDecision decision;
};

class DecideNavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(DecideNavigationTest, Decides) {
  const NavigationCase& c = GetParam();
  // Stays empty for the noUrl rows, so decideNavigation sees an action without a URL.
  std::optional<Url> request;
  if (c.request) {
    request = parseUrl(*c.request);
    // Stops the case if the text does not parse, so a parse failure cannot pass for an expected
    // cancel.
    ASSERT_TRUE(request) << *c.request;
  }
  EXPECT_EQ(decideNavigation(request, c.asksForDownload, c.origin), c.decision);
}

// Worked example: blobPortOneDigitMore writes port 87650, which differs from 8765 even though it
// starts with it, so it is cancelled. Likewise blobWithoutSlash lacks the slash after the port and
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Actions, DecideNavigationTest,
    ::testing::Values(
        NavigationCase{"sameOrigin", "http://127.0.0.1:8765/a?b#c", false, trusted, {allow, false}},
        NavigationCase{"sameOriginDownload", "http://127.0.0.1:8765/f.zip", true, trusted,
                       {download, false}},
        NavigationCase{"sameOriginWithUser", "http://me@127.0.0.1:8765/", false, trusted,
                       {allow, false}},
        NavigationCase{"portNotWritten", "http://127.0.0.1/", false, trusted, {cancel, false}},
        NavigationCase{"otherPort", "http://127.0.0.1:8766/", false, trusted, {cancel, false}},
        NavigationCase{"hostByName", "http://localhost:8765/", false, trusted, {cancel, false}},
        NavigationCase{"capitalScheme", "HTTP://127.0.0.1:8765/", false, trusted,
                       {cancel, false}},
        NavigationCase{"noUrl", std::nullopt, false, trusted, {cancel, false}},
        NavigationCase{"noUrlDownload", std::nullopt, true, trusted, {cancel, false}},
        // Blob URLs made by the origin's page are downloads only when asked.
        NavigationCase{"ownBlobDownload", "blob:http://127.0.0.1:8765/5f0c", true, trusted,
                       {download, false}},
        NavigationCase{"ownBlobNotDownload", "blob:http://127.0.0.1:8765/5f0c", false, trusted,
                       {cancel, false}},
        NavigationCase{"blobPortOneDigitMore", "blob:http://127.0.0.1:87650/5f0c", true, trusted,
                       {cancel, false}},
        NavigationCase{"blobPortOneDigitFewer", "blob:http://127.0.0.1:876/5f0c", true, trusted,
                       {cancel, false}},
        NavigationCase{"blobWithoutSlash", "blob:http://127.0.0.1:8765", true, trusted,
                       {cancel, false}},
        NavigationCase{"blobOtherHost", "blob:http://localhost:8765/5f0c", true, trusted,
                       {cancel, false}},
        NavigationCase{"blobHttpsOrigin", "blob:https://127.0.0.1:8765/5f0c", true, trusted,
                       {cancel, false}},
        NavigationCase{"blobWithoutOriginPort", "blob:http://127.0.0.1:/5f0c", true,
                       trustedWithoutPort, {cancel, false}},
        NavigationCase{"blobWithoutOrigin", "blob:http://127.0.0.1:8765/5f0c", true,
                       std::nullopt, {cancel, false}},
        // https goes to the browser, downloads too.
        NavigationCase{"https", "https://example.org/help", false, trusted, {cancel, true}},
        NavigationCase{"httpsDownload", "https://example.org/f.zip", true, trusted,
                       {cancel, true}},
        NavigationCase{"httpsOwnHost", "https://127.0.0.1:8765/", false, trusted,
                       {cancel, true}},
        NavigationCase{"httpsCapitals", "HTTPS://example.org/", false, trusted, {cancel, false}},
        NavigationCase{"httpsWithoutOrigin", "https://example.org/", false, std::nullopt,
                       {cancel, true}},
        NavigationCase{"otherHttp", "http://example.org/", false, trusted, {cancel, false}},
        NavigationCase{"file", "file:///etc/passwd", false, trusted, {cancel, false}},
        NavigationCase{"mailto", "mailto:a@example.org", false, trusted, {cancel, false}},
        NavigationCase{"data", "data:text/html,x", false, trusted, {cancel, false}},
        NavigationCase{"about", "about:blank", false, trusted, {cancel, false}},
        NavigationCase{"noOriginSameAddress", "http://127.0.0.1:8765/", false, std::nullopt,
                       {cancel, false}},
        // An origin without a port matches only addresses without one.
        NavigationCase{"portlessOriginPortlessUrl", "http://127.0.0.1/x", false,
                       trustedWithoutPort, {allow, false}},
        NavigationCase{"portlessOriginUrlWithPort", "http://127.0.0.1:8765/", false,
                       trustedWithoutPort, {cancel, false}},
        // The web engine drops a scheme's default port from the URLs it reports,
        // so a written default port counts as none, on either side; only the
        // scheme's own default counts.
        NavigationCase{"defaultPortWrittenInOrigin", "http://127.0.0.1/x", false,
                       Origin{"http", "127.0.0.1", 80}, {allow, false}},
        NavigationCase{"defaultPortWrittenInUrl", "http://127.0.0.1:80/x", true,
                       trustedWithoutPort, {download, false}},
        NavigationCase{"httpsDefaultPortIsNotHttps", "http://127.0.0.1/", false,
                       Origin{"http", "127.0.0.1", 443}, {cancel, false}},
        NavigationCase{"httpsDefaultPortInUrl", "http://127.0.0.1:443/", false,
                       trustedWithoutPort, {cancel, false}},
        NavigationCase{"httpsOriginOnItsDefaultPort", "https://127.0.0.1/", false,
                       Origin{"https", "127.0.0.1", 443}, {allow, false}},
        NavigationCase{"defaultPortOtherPortStillDiffers", "http://127.0.0.1:8080/", false,
                       Origin{"http", "127.0.0.1", 80}, {cancel, false}},
        // Such an origin has no port, so no blob URL is its own.
        NavigationCase{"blobOfDefaultPortOrigin", "blob:http://127.0.0.1:80/5f0c", true,
                       Origin{"http", "127.0.0.1", 80}, {cancel, false}}),
    CaseName());

// Only the lower-case scheme counts: HTTPS in capitals and a missing URL both keep the window out
// of the browser.
TEST(NewWindowOpensInBrowserTest, OnlyHttpsGoesToTheBrowser) {
  EXPECT_TRUE(newWindowOpensInBrowser(parseUrl("https://example.org/")));
  EXPECT_FALSE(newWindowOpensInBrowser(parseUrl("http://127.0.0.1:8765/")));
  EXPECT_FALSE(newWindowOpensInBrowser(parseUrl("HTTPS://example.org/")));
  EXPECT_FALSE(newWindowOpensInBrowser(std::nullopt));
}

}  // namespace
}  // namespace tavorin::shell
