/*
 * Writes a numeric-only locale definition with a comma decimal point into a fresh temporary
 * folder, compiles it with localedef, points LOCPATH at the folder and switches LC_NUMERIC to it.
 * A failing step records a problem text instead of throwing, and active() turns that text into a
 * test assertion. The destructor restores "C", clears LOCPATH and removes the folder.
 */
#include "shell/core/testing/decimal_comma_locale.h"

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

extern char** environ;

namespace tavorin::shell::testing {

namespace {

constexpr const char* localeName = "decimal_comma";

// Only the numeric category: the one that printf reads.
constexpr const char* definition =
    "LC_NUMERIC\n"
    "decimal_point \",\"\n"
    "thousands_sep \".\"\n"
    "grouping 3;3\n"
    "END LC_NUMERIC\n";

// localedef warns about the categories left out and then exits with 1; what
// counts is whether the locale can be switched to afterwards.
void runLocaledef(const std::string& source, const std::string& output) {
  // The strings stay alive in `arguments` while argv points into their buffers; the trailing null
  // pointer ends the list as posix_spawn requires.
  std::vector<std::string> arguments = {"localedef", "-c", "-i", source, output};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both output streams go to /dev/null so that localedef's warnings stay out of the test output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  // The exit status is read nowhere. Waiting only makes sure the compiled locale has been written
  // before setlocale looks for it.
  if (posix_spawnp(&child, "localedef", &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

DecimalCommaLocale::DecimalCommaLocale() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavorin-locale-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so `pattern` becomes the created folder's path.
  if (mkdtemp(pattern.data()) == nullptr) {
    problem_ = "no temporary folder";
    return;
  }
  folder_ = pattern;
  const std::string source = folder_ + "/decimal_comma.def";
  std::ofstream(source) << definition;
  runLocaledef(source, folder_ + "/" + localeName);
  // glibc reads LOCPATH on every setlocale call.
  setenv("LOCPATH", folder_.c_str(), 1);
  if (std::setlocale(LC_NUMERIC, localeName) == nullptr) {
    problem_ = "localedef made no usable locale (is Debian's \"locales\" installed?)";
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", 0.5);
  // Checks what printf actually writes, not only that setlocale returned a name.
  if (std::string(text) != "0,5") {
    problem_ = std::string("printf still writes ") + text;
  }
}

DecimalCommaLocale::~DecimalCommaLocale() {
  // Runs even when construction stopped early. The folder is removed only when mkdtemp created
  // one, and removal errors are ignored.
  std::setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

::testing::AssertionResult DecimalCommaLocale::active() const {
  if (problem_.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no decimal-comma locale: " << problem_;
}

}  // namespace tavorin::shell::testing
