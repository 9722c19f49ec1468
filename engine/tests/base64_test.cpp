#include "src/lib/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace engine {
namespace {

TEST(Base64, RoundTripsEveryTailLength) {
  const struct {
    const char* plain;
    const char* text;
  } cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    const mls::Bytes plain = mls::to_bytes(c.plain);
    EXPECT_EQ(base64_encode(plain), c.text);
    auto decoded = base64_decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, plain);
  }
  mls::Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  auto back = base64_decode(base64_encode(all));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, all);
}

// The text of `data` the slow way, six bits at a time.
std::string reference_base64(const mls::Bytes& data) {
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t bit = 0; bit < data.size() * 8; bit += 6) {
    unsigned value = 0;
    for (std::size_t b = bit; b < bit + 6; ++b) {
      const unsigned set = b < data.size() * 8 ? (data[b / 8] >> (7 - b % 8)) & 1u : 0u;
      value = (value << 1) | set;
    }
    out.push_back(kAlphabet[value]);
  }
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

// Long data is encoded and decoded in blocks (24 bytes, 32 characters), with
// the rest after the last whole block, so every length around the block
// sizes and every character at every place in a block is taken through both.
TEST(Base64, EveryLengthAcrossBlocksAndTails) {
  for (std::size_t size = 0; size <= 200; ++size) {
    mls::Bytes plain(size);
    for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 131 + size * 7);
    const std::string text = base64_encode(plain);
    EXPECT_EQ(text, reference_base64(plain)) << size;
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << size;
    EXPECT_EQ(*decoded, plain) << size;
    mls::Secret held;
    base64_decode_valid(text, held);
    EXPECT_EQ(held.reveal(), plain) << size;
  }
  constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t shift = 0; shift < 64; shift += 7) {
    std::string text;
    for (std::size_t i = 0; i < 256; ++i) text.push_back(kAlphabet[(i + shift) % 64]);
    auto decoded = base64_decode(text);
    ASSERT_TRUE(decoded) << shift;
    EXPECT_EQ(reference_base64(*decoded), text) << shift;
    EXPECT_EQ(base64_encode(*decoded), text) << shift;
  }
}

TEST(Base64, RefusesAnythingButCanonicalStandardText) {
  for (const char* text : {
           "Zg",        // padding missing
           "Zg=",       // padding short
           "Zh==",      // spare bits set
           "Zm9=",      // spare bits set
           "Zm9v\n",    // line break
           " Zm9v",     // whitespace
           "Zm-v",      // URL-safe alphabet
           "Zm_v",      // URL-safe alphabet
           "Z===",      // too much padding
           "====",      // padding only
           "Zg==Zg==",  // padding inside
           "Zm9vY",     // not a multiple of four
           "Zm\0v",     // NUL
       }) {
    EXPECT_FALSE(base64_decode(text)) << text;
  }
  EXPECT_FALSE(base64_decode(std::string_view("Zm\0v", 4)));
}

// The run scan checks sixteen characters at a time, then one by one.
TEST(Base64, AlphabetRunStopsAtTheFirstOtherByteWhereverItIs) {
  mls::Bytes data(120);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37);
  const std::string text = base64_encode(data);
  ASSERT_EQ(base64_alphabet_run(text), text.size());
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                         std::size_t{100}, text.size() - 1}) {
    for (char other : {'=', '"', '-', '\0', '\x80'}) {
      std::string changed = text;
      changed[at] = other;
      EXPECT_EQ(base64_alphabet_run(changed), at) << at;
      EXPECT_FALSE(base64_valid(changed) && at + 2 < text.size()) << at;
    }
  }
}

}  // namespace
}  // namespace engine
