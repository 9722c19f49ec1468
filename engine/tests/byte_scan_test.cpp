/*
 * Checks that each byte scan, in both its fast and its portable form, returns the index of the
 * first stopping byte, just as a byte-by-byte test would. For every scan, length and position, a
 * run of the scan's plain character gets random non-stopping bytes before that position and one
 * tried byte value at it. The expected index is then worked out from the scan's own predicate.
 */
#include "src/lib/byte_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace engine {
namespace {

using Scan = std::size_t (*)(const char*, std::size_t);

// The standard base64 alphabet without '='; any byte outside it, '=' included, stops
// not_base64_alphabet.
bool base64_character(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Every byte value at every place of a block (of 16 and of 64 bytes) and of
// its tail, in runs that are otherwise plain, through the fast form and the
// word form.
TEST(ByteScan, EveryFormFindsTheFirstStopAsAByteLoopDoes) {
  const struct {
    const char* name;
    Scan fast;
    Scan portable;
    std::function<bool(unsigned char)> stops;
    char plain;
  } scans[] = {
      {"string_stop", scan::string_stop, scan::portable::string_stop,
       [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }, 'a'},
      {"quote_or_backslash", scan::quote_or_backslash, scan::portable::quote_or_backslash,
       [](unsigned char c) { return c == '"' || c == '\\'; }, 'a'},
      {"not_base64_alphabet", scan::not_base64_alphabet, scan::portable::not_base64_alphabet,
       [](unsigned char c) { return !base64_character(c); }, 'Q'},
  };
  // A fixed seed, so a failing case comes back the same on every run.
  std::mt19937 rng(3);
  for (const auto& s : scans) {
    for (std::size_t size : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 31u, 40u, 64u, 80u, 129u}) {
      for (std::size_t at = 0; at <= size; ++at) {
        for (int byte = 0; byte < 256; ++byte) {
          std::string text(size, s.plain);
          for (std::size_t i = 0; i < at; ++i) {
            // Plain bytes of every kind before the one tried.
            char c;
            // Draws until a byte does not stop. The prefix then covers non-stopping values of
            // every kind, such as bytes of 0x80 and above for quote_or_backslash.
            do {
              c = static_cast<char>(rng());
            } while (s.stops(static_cast<unsigned char>(c)));
            text[i] = c;
          }
          if (at < size) text[at] = static_cast<char>(byte);
          // The tried byte's place when it stops; otherwise the first later stopping byte, or size
          // when there is none. With at == size nothing is tried, so size 0 expects 0.
          std::size_t want = at;
          if (at == size || !s.stops(static_cast<unsigned char>(byte))) want = size;
          for (std::size_t i = at + 1; want == size && i < size; ++i) {
            if (s.stops(static_cast<unsigned char>(text[i]))) want = i;
          }
          ASSERT_EQ(s.fast(text.data(), size), want) << s.name << " size " << size << " at " << at << " byte " << byte;
          ASSERT_EQ(s.portable(text.data(), size), want) << s.name << " size " << size << " at " << at << " byte " << byte;
        }
      }
    }
  }
}

}  // namespace
}  // namespace engine
