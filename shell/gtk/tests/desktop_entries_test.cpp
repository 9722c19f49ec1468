/*
 * Tests desktopEntryPaths, which finds "<identifier>.desktop" under the "applications" subfolder
 * of each given data folder and keeps only entries for an installed application, in the order of
 * the folders given.
 */
#include "shell/gtk/desktop_entries.h"

#include <gtest/gtest.h>

#include "shell/gtk/tests/test_folder.h"

namespace tavorin::shell::gtk {
namespace {

using testing::TestFolder;

// A minimal entry that counts as usable: an Application with a name and an Exec of /bin/true;
// `extra` appends keys that can disqualify it.
std::string entry(const std::string& extra = "") {
  return "[Desktop Entry]\nType=Application\nName=Codex\nExec=/bin/true\n" + extra;
}

// Folders are passed as second, first, user, so the result follows that order rather than the
// order of writing; first holds only another identifier and third is not passed, which leaves
// inSecond then inUser.
TEST(DesktopEntries, EveryUsableEntryInFolderOrder) {
  TestFolder user, first, second, third;
  const std::string inUser = user.write("applications/com.openai.codex.desktop", entry());
  third.write("applications/com.openai.codex.desktop", entry());  // not among the folders
  const std::string inSecond = second.write("applications/com.openai.codex.desktop", entry());
  first.write("applications/com.stablyai.orca.desktop", entry());  // another identifier

  const std::vector<std::string> folders = {second.path().string(), first.path().string(),
                                            user.path().string()};
  EXPECT_EQ(desktopEntryPaths("com.openai.codex", folders),
            (std::vector<std::string>{inSecond, inUser}));
}

// Each case is written alone into a fresh folder and must yield nothing: hidden, a TryExec program
// that does not exist, a Link entry, and a file without a [Desktop Entry] group.
TEST(DesktopEntries, EntriesThatDoNotStandForAnInstalledApplicationAreLeftOut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hidden", entry("Hidden=true\n")},
      {"program missing", entry("TryExec=/nonexistent/codex\n")},
      {"a link", "[Desktop Entry]\nType=Link\nName=Codex\nURL=https://example.invalid/\n"},
      {"no entry group", "[Something]\nType=Application\nExec=/bin/true\n"},
  };
  for (const auto& [what, text] : cases) {
    TestFolder folder;
    folder.write("applications/com.openai.codex.desktop", text);
    EXPECT_TRUE(desktopEntryPaths("com.openai.codex", {folder.path().string()}).empty()) << what;
  }
  // A folder carrying the entry's file name is no entry either.
  TestFolder folder;
  std::filesystem::create_directories(folder.path() / "applications" /
                                      "com.openai.codex.desktop");  // a folder of that name
  EXPECT_TRUE(desktopEntryPaths("com.openai.codex", {folder.path().string()}).empty());
}

TEST(DesktopEntries, AnIdentifierNeverReachesOutsideTheApplicationsFolder) {
  TestFolder folder;
  folder.write("applications/x.desktop", entry());
  folder.write("other.desktop", entry());
  // "../other" would resolve to other.desktop beside the applications folder, and it must not be
  // found; an empty identifier finds nothing, while "x" finds its one file.
  EXPECT_TRUE(desktopEntryPaths("../other", {folder.path().string()}).empty());
  EXPECT_TRUE(desktopEntryPaths("", {folder.path().string()}).empty());
  EXPECT_EQ(desktopEntryPaths("x", {folder.path().string()}).size(), 1U);
}

}  // namespace
}  // namespace tavorin::shell::gtk
