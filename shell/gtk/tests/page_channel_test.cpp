/*
 * Tests that the message made from a posted top-frame location is served exactly when that
 * location is the trusted origin, that a malformed port drops the message, and that handler names
 * and the token appear in the scripts as escaped string literals.
 */
#include "shell/gtk/page_channel.h"

#include <gtest/gtest.h>

namespace tavorin::shell::gtk {
namespace {

const Origin trusted{std::string("http"), std::string("127.0.0.1"), std::uint16_t{8765}};

// What the isolated-world script posts must come out as a message the core
// serves exactly when the top frame is on the trusted origin.
TEST(PageChannel, TheTopFramesLocationDecidesWhetherTheMessageIsServed) {
  struct Case {
    PostedLocation location;
    bool served;
  };
  const Case cases[] = {
      {{"http:", "127.0.0.1", "8765"}, true},
      {{"http:", "127.0.0.1", "8766"}, false},
      {{"http:", "127.0.0.1", ""}, false},  // default port: 0, never the written one
      {{"http:", "localhost", "8765"}, false},
      {{"https:", "127.0.0.1", "8765"}, false},
      {{"about:", "", ""}, false},
  };
  for (const Case& item : cases) {
    const std::optional<PageMessage> message = mainFrameMessage("locateProgram", item.location);
    ASSERT_TRUE(message) << item.location.protocol << item.location.port;
    EXPECT_TRUE(message->isMainFrame);
    EXPECT_EQ(isTrustedPageMessage(*message, trusted), item.served)
        << item.location.protocol << item.location.hostname << ":" << item.location.port;
  }
}

TEST(PageChannel, APortThatIsNoPortDropsTheMessage) {
  // A number past 65535, trailing letters, a sign and a leading space each make mainFrameMessage
  // return none.
  for (const char* port : {"65536", "87a", "-1", " 8765"}) {
    EXPECT_FALSE(mainFrameMessage("locateProgram", {"http:", "127.0.0.1", port})) << port;
  }
}

TEST(PageChannel, HandlerNamesAndTokenStandInTheScriptsAsStringLiterals) {
  // A name holding quotes and "</script>" must come out as a JSON string with the double quote
  // escaped and "</" written as "<\/".
  const std::string script = pageWorldScript({"locate'Program\"</script>"}, "abc-1");
  EXPECT_NE(script.find(R"(["locate'Program\"<\/script>"])"), std::string::npos) << script;
  EXPECT_NE(script.find(R"("abc-1")"), std::string::npos);
  EXPECT_NE(isolatedWorldScript({"locateProgram"}, "abc-1").find(R"(["locateProgram"])"),
            std::string::npos);
}

}  // namespace
}  // namespace tavorin::shell::gtk
