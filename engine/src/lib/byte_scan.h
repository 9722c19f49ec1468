#pragma once

// The inner loops of reading a line: the index of the first byte of a kind
// in [p, p + n), or n when there is none. Sixteen bytes at a time with
// SSE2 where the compiler offers it; elsewhere eight at a time in a
// machine word, or one by one. Both forms are built everywhere and tested
// against each other.

#include <cstddef>

namespace engine::scan {

// '"', '\\', a control byte (below 0x20) or a non-ASCII byte (0x80 and up):
// where a JSON string scan has more to do than skip.
std::size_t string_stop(const char* p, std::size_t n);
// '"' or '\\': where a scan over checked string text stops.
std::size_t quote_or_backslash(const char* p, std::size_t n);
// Anything but A-Z, a-z, 0-9, '+' and '/'.
std::size_t not_base64_alphabet(const char* p, std::size_t n);

namespace portable {
std::size_t string_stop(const char* p, std::size_t n);
std::size_t quote_or_backslash(const char* p, std::size_t n);
std::size_t not_base64_alphabet(const char* p, std::size_t n);
}  // namespace portable

}  // namespace engine::scan
