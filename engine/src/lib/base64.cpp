#include "src/lib/base64.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "src/lib/byte_scan.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TAVORIN_BASE64_AVX2 1
#endif

namespace engine {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

// The two characters of every 12-bit value, so that three bytes take two
// lookups rather than four.
constexpr std::size_t kPairCount = 4096;
constexpr std::array<char, 2 * kPairCount> make_pair_table() {
  std::array<char, 2 * kPairCount> table{};
  for (std::size_t v = 0; v < kPairCount; ++v) {
    table[2 * v] = kAlphabet[v >> 6];
    table[2 * v + 1] = kAlphabet[v & 63];
  }
  return table;
}
constexpr auto kPairs = make_pair_table();

std::size_t encoded_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

#if defined(TAVORIN_BASE64_AVX2)
bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");  // process-wide, set once
  return supported;
}

// Encodes 24 bytes at a time into 32 characters while 28 bytes are there to
// load; gives the bytes done. Each three bytes are spread over a 32-bit lane,
// their four 6-bit values cut out with two masks and two multiplies, and each
// value moved into the alphabet by an offset that depends on its range.
__attribute__((target("avx2"))) std::size_t encode_blocks_avx2(char* out, const std::uint8_t* in,
                                                                std::size_t bytes) {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  const __m256i high_mask = _mm256_set1_epi32(0x0fc0fc00);
  const __m256i high_shift = _mm256_set1_epi32(0x04000040);
  const __m256i low_mask = _mm256_set1_epi32(0x003f03f0);
  const __m256i low_shift = _mm256_set1_epi32(0x01000010);
  const __m256i offsets = _mm256_setr_epi8(71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0,  //
                                           71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 65, 0, 0);
  const __m256i last_letter = _mm256_set1_epi8(51);
  const __m256i upper_end = _mm256_set1_epi8(26);
  const __m256i upper_slot = _mm256_set1_epi8(13);
  std::size_t done = 0;
  for (std::size_t written = 0; bytes - done >= 28; done += 24, written += 32) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done + 12));
    const __m256i lanes = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1), spread);
    const __m256i values = _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(lanes, high_mask), high_shift),
                                           _mm256_mullo_epi16(_mm256_and_si256(lanes, low_mask), low_shift));
    // Slot 0 for a-z, 1 to 10 for digits, 11 "+", 12 "/", 13 for A-Z.
    __m256i slot = _mm256_subs_epu8(values, last_letter);
    slot = _mm256_or_si256(slot, _mm256_and_si256(_mm256_cmpgt_epi8(upper_end, values), upper_slot));
    const __m256i text = _mm256_add_epi8(values, _mm256_shuffle_epi8(offsets, slot));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), text);
  }
  return done;
}
#endif

void encode_to(char* out, mls::BytesView data) {
  std::size_t i = 0;
#if defined(TAVORIN_BASE64_AVX2)
  if (data.size() >= 28 && has_avx2()) {
    i = encode_blocks_avx2(out, data.data(), data.size());
    out += i / 3 * 4;
  }
#endif
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    std::memcpy(out, &kPairs[std::size_t{2} * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs[std::size_t{2} * (v & 0xfff)], 2);
    out += 4;
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    if (rest == 2) v |= std::uint32_t{data[i + 1]} << 8;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
}

std::size_t padding_of(std::string_view text) {
  if (text.empty() || text.back() != '=') return 0;
  return text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
}

std::size_t decoded_size(std::string_view text) { return text.size() / 4 * 3 - padding_of(text); }

#if defined(TAVORIN_BASE64_AVX2)
// Decodes 32 characters at a time, all of the alphabet, into 24 bytes each,
// while `room` leaves space for the 32-byte store; gives the characters
// done. The text was checked before, so nothing is checked here. Each
// character's value is itself plus an offset chosen by its high nibble, with
// "/" moved to a slot of its own; then the 6-bit values are packed in pairs,
// in fours, and the three bytes of every four gathered.
__attribute__((target("avx2"))) std::size_t decode_blocks_avx2(std::uint8_t* out, std::size_t room,
                                                                const unsigned char* in, std::size_t chars) {
  const __m256i offsets = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i pairs = _mm256_set1_epi32(0x01400140);
  const __m256i fours = _mm256_set1_epi32(0x00011000);
  const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                          2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i close_up = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  std::size_t done = 0;
  for (std::size_t written = 0; chars - done >= 32 && room - written >= 32; done += 32, written += 24) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + done));
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
    const __m256i slot = _mm256_add_epi8(high, _mm256_cmpeq_epi8(text, slash));
    const __m256i values = _mm256_add_epi8(text, _mm256_shuffle_epi8(offsets, slot));
    const __m256i packed = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairs), fours);
    const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(packed, gather), close_up);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + written), bytes);
  }
  return done;
}
#endif

// Decodes a text known to be valid into `out`, which has decoded_size bytes.
void decode_to(std::uint8_t* out, std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t pad = padding_of(text);
  const std::size_t full = text.size() - (pad ? 4 : 0);
  std::size_t start = 0;
#if defined(TAVORIN_BASE64_AVX2)
  if (full >= 64 && has_avx2()) {
    start = decode_blocks_avx2(out, decoded_size(text), in, full);
    out += start / 4 * 3;
  }
#endif
  for (std::size_t i = start; i < full; i += 4) {
    const std::uint32_t v = (std::uint32_t{kDecode[in[i]]} << 18) | (std::uint32_t{kDecode[in[i + 1]]} << 12) |
                            (std::uint32_t{kDecode[in[i + 2]]} << 6) | kDecode[in[i + 3]];
    *out++ = static_cast<std::uint8_t>(v >> 16);
    *out++ = static_cast<std::uint8_t>(v >> 8);
    *out++ = static_cast<std::uint8_t>(v);
  }
  if (pad) {
    const unsigned char* q = in + full;
    const std::uint8_t a = kDecode[q[0]], b = kDecode[q[1]];
    *out++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
    if (pad == 1) *out++ = static_cast<std::uint8_t>((b << 4) | (kDecode[q[2]] >> 2));
  }
}

}  // namespace

std::string base64_encode(mls::BytesView data) {
  std::string out;
  append_base64(out, data);
  return out;
}

void append_base64(std::string& out, mls::BytesView data) {
  const std::size_t at = out.size();
  out.resize(at + encoded_size(data.size()));
  encode_to(out.data() + at, data);
}

std::size_t base64_size(std::size_t bytes) { return encoded_size(bytes); }

void write_base64(char* out, mls::BytesView data) { encode_to(out, data); }

std::size_t base64_alphabet_run(std::string_view text) {
  return scan::not_base64_alphabet(text.data(), text.size());
}

bool base64_valid_run(std::string_view run, std::size_t padding) {
  if (padding > 2 || (run.size() + padding) % 4 != 0) return false;
  if (padding == 0) return true;
  const std::uint8_t last = kDecode[static_cast<unsigned char>(run.back())];
  // The spare bits of the last character carry no data and must be zero.
  return (last & (padding == 2 ? 0x0f : 0x03)) == 0;
}

bool base64_valid(std::string_view text) {
  const std::size_t run = base64_alphabet_run(text);
  const std::string_view rest = text.substr(run);
  if (rest.size() > 2 || rest.find_first_not_of('=') != std::string_view::npos) return false;
  return base64_valid_run(text.substr(0, run), rest.size());
}

void base64_decode_valid(std::string_view text, mls::Secret& out) {
  out = mls::Secret(decoded_size(text));
  decode_to(out.data(), text);
}

std::size_t base64_decoded_size(std::string_view valid_text) { return decoded_size(valid_text); }
void base64_decode_valid_to(std::string_view valid_text, std::uint8_t* out) { decode_to(out, valid_text); }

std::optional<mls::Bytes> base64_decode(std::string_view text) {
  if (!base64_valid(text)) return std::nullopt;
  mls::Bytes out(decoded_size(text));
  decode_to(out.data(), text);
  return out;
}

}  // namespace engine
