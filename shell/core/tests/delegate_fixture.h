#pragma once
// A delegate on the fake platform, started with chosen switches.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/core/delegate/tavorin_delegate.h"
#include "shell/core/testing/fake_platform.h"
#include "shell/core/texts.h"

namespace tavorin::shell::testing {

inline constexpr const char* preparationShell = "/bin/bash";
inline const std::string setupFolder = "/Users/tester/Library/Application Support/Tavorin";
inline const std::string setupPython = setupFolder + "/.venv/bin/python";

class DelegateTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> switches = {}) {
    switches.insert(switches.begin(), "/Applications/Tavorin.app/Contents/MacOS/Tavorin");
    delegate = std::make_unique<TavorinDelegate>(std::move(switches), fake);
    fake.setDelegate(*delegate);
    fake.launch();
  }

  // Starts without a switch and lets the Preparation script succeed: the
  // Setup application is process 1, its output pipe 0.
  void startSetup() {
    fake.programs[preparationShell] = ProcessBehaviour{false, 0};
    start();
    fake.settle();
    ASSERT_EQ(fake.processCount(), 2u);
    ASSERT_TRUE(fake.process(1).launched);
  }

  // Shows the page of http://127.0.0.1:8765/setup.
  void showPage() {
    startSetup();
    fake.writeOutput(0, "TAVORIN_SETUP_URL=http://127.0.0.1:8765/setup\n");
    fake.settle();
    ASSERT_TRUE(fake.webView);
  }

  // The informative texts of every application-modal alert, in order.
  std::vector<std::string> modalTexts() const {
    std::vector<std::string> out;
    for (const auto& record : fake.modalAlerts) out.push_back(record.alert.informativeText);
    return out;
  }

  void expectOneFailureAlert(std::string_view message) {
    ASSERT_EQ(fake.modalAlerts.size(), 1u);
    EXPECT_EQ(fake.modalAlerts[0].alert,
              (AlertContent{"Tavorin einrichten", std::string(message), {"Schließen"}}));
    EXPECT_TRUE(fake.ended);
    EXPECT_EQ(fake.terminateReplies, std::vector<TerminateReply>{TerminateReply::now});
  }

  void TearDown() override {
    EXPECT_TRUE(fake.offMain.empty()) << "first: " << fake.offMain.front();
  }

  FakePlatform fake;
  std::unique_ptr<TavorinDelegate> delegate;
};

}  // namespace tavorin::shell::testing
