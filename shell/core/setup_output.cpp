/*
 * Turns raw child output into lines in two stages. decodeUtf8Lossy repairs one chunk at a time.
 * SetupOutputBuffer splits the repaired text at LF, carries an unfinished line from one call to
 * the next, and drops any line past its byte bound.
 */
#include "shell/core/setup_output.h"

#include <cstdint>

namespace tavorin::shell {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

struct LeadByte {
  int length;              // 0: never starts a character
  std::uint8_t secondLow;  // allowed range of the second byte
  std::uint8_t secondHigh;
};

// Well-formed UTF-8 per Unicode table 3-7: the second byte's range depends on
// the lead byte (no overlongs, no surrogates, nothing past U+10FFFF).
LeadByte leadByte(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte < 0x80) {
      text += bytes[i];
      ++i;
      continue;
    }
    const LeadByte lead = leadByte(byte);
    // Starts at 1 so that a bad lead byte or a stray continuation byte is consumed as one
    // replacement. For E2 82 followed by 'A', the second byte fits and taken becomes 2, 'A' does
    // not fit, so both bytes become a single U+FFFD and 'A' is read normally on the next pass.
    std::size_t taken = 1;  // bytes of the maximal subpart seen so far
    while (lead.length > 0 && taken < static_cast<std::size_t>(lead.length) &&
           i + taken < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[i + taken]);
      const bool fits = taken == 1 ? (next >= lead.secondLow && next <= lead.secondHigh)
                                   : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++taken;
    }
    // A sequence cut short by the end of the chunk also lands in the else branch with taken below
    // length, which is why a character split across chunks turns into replacements.
    if (lead.length > 0 && taken == static_cast<std::size_t>(lead.length)) {
      text.append(bytes.substr(i, taken));
    } else {
      text += replacementCharacter;
    }
    i += taken;
  }
  return text;
}

std::vector<std::string> SetupOutputBuffer::append(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
       lf = text.find('\n', start)) {
    const std::string_view segment = text.substr(start, lf - start);
    start = lf + 1;
    // A discard flag left by an earlier chunk ends at the first LF, and that segment, the
    // over-long line's tail, is skipped. A line that would finish over the bound is dropped too:
    // with a bound of 4, pending "ab" plus segment "cde" makes 5 bytes, so no line is returned.
    if (discardingLine_ || pending_.size() + segment.size() > maxLineBytes_) {
      discardingLine_ = false;
      pending_.clear();
      continue;
    }
    pending_ += segment;
    lines.push_back(std::move(pending_));
    pending_.clear();
  }
  // The flag can still be set here only when this chunk held no LF, so all of the chunk belongs to
  // the line being dropped.
  if (discardingLine_) {
    return lines;
  }
  const std::string_view rest = text.substr(start);
  // An unfinished line that already exceeds the bound is dropped now rather than kept until its
  // LF, so pending_ never grows past maxLineBytes_.
  if (pending_.size() + rest.size() > maxLineBytes_) {
    pending_.clear();
    discardingLine_ = true;
  } else {
    pending_ += rest;
  }
  return lines;
}

}  // namespace tavorin::shell
