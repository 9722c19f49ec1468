#include "mls/common/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace mls {
namespace {

// A stand-in text form: each character is one byte, plus one.
std::size_t text_size(std::string_view text) { return text.size(); }
void decode_text(std::string_view text, std::uint8_t* out) {
  for (char c : text) *out++ = static_cast<std::uint8_t>(c + 1);
}
constexpr Store::Decoder kDecoder{text_size, decode_text};

// A value reads the same as a secret or as public, in either order, as text
// or as bytes, and in a copy of the store.
TEST(Store, PublicAndSecretReadsGiveTheSameBytes) {
  const Bytes text_key{1}, bytes_key{2}, empty_key{3}, absent{4};
  Store store;
  store.put_encoded(text_key, "abc", kDecoder);
  store.put(bytes_key, Bytes{7, 8});
  store.put_encoded(empty_key, "", kDecoder);
  const Bytes decoded{'b', 'c', 'd'};

  ASSERT_TRUE(store.get_public(text_key));
  EXPECT_TRUE(equal(*store.get_public(text_key), decoded));
  EXPECT_TRUE(equal(store.get(text_key)->view(), decoded));
  EXPECT_TRUE(equal(*store.get_public(text_key), decoded));  // after the secret read too
  EXPECT_TRUE(equal(*store.get_public(bytes_key), Bytes{7, 8}));
  EXPECT_TRUE(store.get_public(empty_key)->empty());
  EXPECT_FALSE(store.get_public(absent));

  Store fresh;
  fresh.put_encoded(text_key, "abc", kDecoder);
  (void)fresh.get_public(text_key);
  const Store copy = fresh.clone();
  EXPECT_TRUE(equal(*copy.get_public(text_key), decoded));
  EXPECT_TRUE(equal(copy.get(text_key)->view(), decoded));

  // A replaced value is read as its new self.
  store.put(text_key, Bytes{9});
  EXPECT_TRUE(equal(*store.get_public(text_key), Bytes{9}));
}

// A stand-in text form that can be cut: every four characters give three
// bytes (the first three, plus one), a last shorter group its characters.
std::size_t grouped_size(std::string_view text) {
  return text.size() / 4 * 3 + std::min<std::size_t>(text.size() % 4, 3);
}
void decode_grouped(std::string_view text, std::uint8_t* out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i % 4 != 3) *out++ = static_cast<std::uint8_t>(text[i] + 1);
  }
}

// A range reads as the same bytes of the whole value, decoding only the
// groups it lies in or the whole, and nothing past the value's end.
TEST(Store, PublicRangesAreTheWholeValuesBytes) {
  const std::string_view text = "abc-def-ghi-jk";  // 11 bytes
  const Bytes key{1};
  const struct {
    const char* name;
    Store::Decoder decoder;
  } forms[] = {
      {"cut", {grouped_size, decode_grouped, 4, 3}},
      {"whole only", {grouped_size, decode_grouped}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    Store whole;
    whole.put_encoded(key, text, form.decoder);
    const BytesView all = *whole.get_public(key);
    ASSERT_EQ(all.size(), 11u);
    for (std::size_t at = 0; at <= all.size() + 1; ++at) {
      for (std::size_t size = 0; size <= all.size() + 1; ++size) {
        Store store;
        store.put_encoded(key, text, form.decoder);
        const auto range = store.held(key)->public_range(at, size);
        const auto read_after_whole = whole.held(key)->public_range(at, size);
        if (at + size > all.size()) {
          EXPECT_FALSE(range) << at << "+" << size;
          EXPECT_FALSE(read_after_whole) << at << "+" << size;
          continue;
        }
        ASSERT_TRUE(range && read_after_whole) << at << "+" << size;
        EXPECT_TRUE(equal(*range, all.subspan(at, size))) << at << "+" << size;
        EXPECT_TRUE(equal(*read_after_whole, all.subspan(at, size))) << at << "+" << size;
      }
    }
  }
}

}  // namespace
}  // namespace mls
