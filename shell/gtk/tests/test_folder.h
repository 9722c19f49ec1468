#pragma once
// A temporary folder for one test, removed with everything in it.

#include <filesystem>
#include <fstream>
#include <string>

#include <glib.h>

namespace tavorin::shell::gtk::testing {

class TestFolder {
 public:
  TestFolder() {
    gchar* made = g_dir_make_tmp("tavorin-gtk-test-XXXXXX", nullptr);
    path_ = made;
    g_free(made);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `text` to the relative path `name`, making its folders.
  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace tavorin::shell::gtk::testing
