#include "mls/common/store.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mls
