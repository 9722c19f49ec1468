#pragma once
// The Setup application's standard output as text lines.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::shell {

// Decodes one chunk by itself as UTF-8. Each maximal ill-formed subpart becomes
// U+FFFD, so a character split across two chunks turns into replacements.
std::string decodeUtf8Lossy(std::string_view bytes);

// Output text not yet ended by an LF. Only a bare LF ends a line; a CR stays in
// the line. A line that outgrows the bound is dropped whole, up to its LF, so
// that a runaway child cannot grow the shell without limit and the tail of an
// over-long line is never mistaken for a line of its own.
class SetupOutputBuffer {
 public:
  static constexpr std::size_t defaultMaxLineBytes = std::size_t{1} << 20;

  explicit SetupOutputBuffer(std::size_t maxLineBytes = defaultMaxLineBytes)
      : maxLineBytes_(maxLineBytes) {}

  // Appends decoded text; returns the lines it completed, in order, without LF.
  std::vector<std::string> append(std::string_view text);

  const std::string& pending() const { return pending_; }

 private:
  std::size_t maxLineBytes_;
  std::string pending_;
  bool discardingLine_ = false;
};

}  // namespace tavorin::shell
