/*
 * Tests how BundleInfo reads Info.json and the Resources folder of a bundle folder: text values,
 * values of other kinds, missing keys, damaged files, and a bundle that has been moved. textOf
 * turns the InfoValue variant into an optional string, so a text compares directly and any other
 * alternative becomes nullopt.
 */
#include "shell/gtk/bundle_info.h"

#include <gtest/gtest.h>

#include "shell/gtk/tests/test_folder.h"

namespace tavorin::shell::gtk {
namespace {

using testing::TestFolder;

std::optional<std::string> textOf(const InfoValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text == nullptr ? std::nullopt : std::optional<std::string>(*text);
}

// Keys are matched exactly: "cfbundleidentifier" is missing although "CFBundleIdentifier" is
// present. An empty text is still text, not missing.
TEST(BundleInfo, ReadsTextsAndTellsOtherKindsAndMissingKeysApart) {
  TestFolder bundle;
  bundle.write("Info.json",
               R"({"CFBundleShortVersionString": "1.4.2", "CFBundleIdentifier": "app.x",
                   "Number": 3, "List": ["1.0"], "Empty": ""})");
  std::filesystem::create_directories(bundle.path() / "Resources");
  BundleInfo info(bundle.path());

  EXPECT_EQ(textOf(info.infoValue("CFBundleShortVersionString")), "1.4.2");
  EXPECT_EQ(textOf(info.infoValue("Empty")), "");
  EXPECT_TRUE(std::holds_alternative<InfoValueNotText>(info.infoValue("Number")));
  EXPECT_TRUE(std::holds_alternative<InfoValueNotText>(info.infoValue("List")));
  EXPECT_TRUE(std::holds_alternative<InfoValueMissing>(info.infoValue("cfbundleidentifier")));
  EXPECT_EQ(info.resourceFolder(), (bundle.path() / "Resources").string());
}

TEST(BundleInfo, ADamagedBundleHasNoValuesAndNoResourceFolder) {
  // Four damaged infos: no file at all, text that is not JSON, a JSON array and a JSON string at
  // the top level. In each, Resources is a file, so no resource folder is reported either.
  for (const char* infoText : {"", "{not json", "[\"CFBundleShortVersionString\"]", "\"1.0\""}) {
    TestFolder bundle;
    // The empty case writes no Info.json.
    if (*infoText != '\0') bundle.write("Info.json", infoText);
    bundle.write("Resources", "a file, not a folder");
    BundleInfo info(bundle.path());
    EXPECT_TRUE(std::holds_alternative<InfoValueMissing>(
        info.infoValue("CFBundleShortVersionString")))
        << infoText;
    EXPECT_EQ(info.resourceFolder(), std::nullopt) << infoText;
  }
}

// The folder is renamed before BundleInfo is made, so both values must come from the new path.
TEST(BundleInfo, FollowsTheFolderWhereverItIsMoved) {
  TestFolder place;
  place.write("first/Info.json", R"({"CFBundleShortVersionString": "2.0"})");
  std::filesystem::create_directories(place.path() / "first" / "Resources");
  std::filesystem::rename(place.path() / "first", place.path() / "moved elsewhere");
  BundleInfo info(place.path() / "moved elsewhere");
  EXPECT_EQ(info.resourceFolder(), (place.path() / "moved elsewhere" / "Resources").string());
  EXPECT_EQ(textOf(info.infoValue("CFBundleShortVersionString")), "2.0");
}

}  // namespace
}  // namespace tavorin::shell::gtk
