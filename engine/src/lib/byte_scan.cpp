#include "src/lib/byte_scan.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::scan {

namespace portable {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHigh = 0x8080808080808080u;

// Word scans take the byte at the lowest address as the lowest byte.
static_assert(std::endian::native == std::endian::little, "word scans assume a little-endian machine");

std::uint64_t load8(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// High bit set in each byte equal to `c`. Only the lowest flagged byte is
// sure (a borrow runs upwards), which is the one wanted.
std::uint64_t equal_to(std::uint64_t v, unsigned char c) {
  const std::uint64_t x = v ^ (kOnes * c);
  return (x - kOnes) & ~x & kHigh;
}

std::size_t first_flagged(std::uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask)) / 8; }

constexpr std::array<bool, 256> make_alphabet() {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  table['+'] = table['/'] = true;
  return table;
}
constexpr auto kAlphabet = make_alphabet();

bool is_string_stop(unsigned char c) { return c == '"' || c == '\\' || c < 0x20 || c >= 0x80; }

}  // namespace

std::size_t string_stop(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const std::uint64_t v = load8(p + i);
    const std::uint64_t stops = equal_to(v, '"') | equal_to(v, '\\') | ((v - kOnes * 0x20) & ~v & kHigh) | (v & kHigh);
    if (stops != 0) return i + first_flagged(stops);
  }
  while (i < n && !is_string_stop(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

std::size_t quote_or_backslash(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const std::uint64_t v = load8(p + i);
    const std::uint64_t stops = equal_to(v, '"') | equal_to(v, '\\');
    if (stops != 0) return i + first_flagged(stops);
  }
  while (i < n && p[i] != '"' && p[i] != '\\') ++i;
  return i;
}

std::size_t not_base64_alphabet(const char* p, std::size_t n) {
  std::size_t i = 0;
  // Eight lookups at a time without a branch between them.
  for (; n - i >= 8; i += 8) {
    bool all = true;
    for (std::size_t k = 0; k < 8; ++k) all &= kAlphabet[static_cast<unsigned char>(p[i + k])];
    if (!all) break;
  }
  while (i < n && kAlphabet[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

}  // namespace portable

#if defined(__SSE2__)

namespace {

__m128i splat(char c) { return _mm_set1_epi8(c); }

// Index of the first set lane of a 16-lane mask, or 16.
std::size_t first_lane(int mask) { return mask == 0 ? 16 : static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))); }

// Compares are signed: bytes from 0x80 up count as below 0x20.
int string_stops(__m128i x) {
  const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, splat('"')), _mm_cmpeq_epi8(x, splat('\\'))),
                                     _mm_cmplt_epi8(x, splat(0x20)));
  return _mm_movemask_epi8(stops);
}

int quotes_or_backslashes(__m128i x) {
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, splat('"')), _mm_cmpeq_epi8(x, splat('\\'))));
}

// Setting bit 5 folds A-Z onto a-z and nothing else onto it; '/' to '9'
// is one range, '+' another. Bytes from 0x80 up are negative and in none.
int not_alphabet(__m128i x) {
  const __m128i folded = _mm_or_si128(x, splat(0x20));
  const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, splat('a' - 1)), _mm_cmplt_epi8(folded, splat('z' + 1)));
  const __m128i digit_or_slash = _mm_and_si128(_mm_cmpgt_epi8(x, splat('/' - 1)), _mm_cmplt_epi8(x, splat('9' + 1)));
  const __m128i plus = _mm_cmpeq_epi8(x, splat('+'));
  return ~_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit_or_slash), plus)) & 0xffff;
}

template <int (*Flags)(__m128i)>
std::uint64_t flags_at(const char* p, int block) {
  const auto mask = static_cast<std::uint16_t>(Flags(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::ptrdiff_t{16} * block))));
  return std::uint64_t{mask} << (16 * block);
}

// Sixty-four bytes a turn while there are that many, with one branch for
// the four blocks; then sixteen; then the byte loop.
template <int (*Flags)(__m128i), std::size_t (*Tail)(const char*, std::size_t)>
std::size_t first(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; n - i >= 64; i += 64) {
    const std::uint64_t mask =
        flags_at<Flags>(p + i, 0) | flags_at<Flags>(p + i, 1) | flags_at<Flags>(p + i, 2) | flags_at<Flags>(p + i, 3);
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  for (; n - i >= 16; i += 16) {
    const int mask = Flags(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (mask != 0) return i + first_lane(mask);
  }
  return i + Tail(p + i, n - i);
}

}  // namespace

std::size_t string_stop(const char* p, std::size_t n) { return first<string_stops, portable::string_stop>(p, n); }
std::size_t quote_or_backslash(const char* p, std::size_t n) {
  return first<quotes_or_backslashes, portable::quote_or_backslash>(p, n);
}
std::size_t not_base64_alphabet(const char* p, std::size_t n) {
  return first<not_alphabet, portable::not_base64_alphabet>(p, n);
}

#else

std::size_t string_stop(const char* p, std::size_t n) { return portable::string_stop(p, n); }
std::size_t quote_or_backslash(const char* p, std::size_t n) { return portable::quote_or_backslash(p, n); }
std::size_t not_base64_alphabet(const char* p, std::size_t n) { return portable::not_base64_alphabet(p, n); }

#endif

}  // namespace engine::scan
