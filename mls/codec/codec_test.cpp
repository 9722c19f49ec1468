/*
 * Tests the codec: official varint headers round-trip, non-minimal, reserved and short headers are
 * refused, lengths are checked against the bytes present, vectors nest with headers of each size,
 * presence flags, a decode budget shared across nested lists, and exact element-count bounds.
 */
#include "mls/codec/codec.h"

#include <gtest/gtest.h>

#include "mls/testing/vectors.h"

namespace mls::codec {
namespace {

TEST(Varint, OfficialHeadersDecodeAndReencode) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "deserialization.json");
  for (const auto& v : vectors) {
    const Bytes header = testing::hex(v["vlbytes_header"]);
    Reader r(header);
    std::uint64_t length = 0;
    ASSERT_TRUE(r.varint(length)) << v.dump();
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(length, v["length"].get<std::uint64_t>());
    Writer w;
    w.varint(length);
    // Re-encoding gives the same bytes back, so the writer always picks the minimal header.
    EXPECT_EQ(w.bytes(), header);
  }
}

TEST(Varint, RefusesNonMinimalReservedAndTruncatedHeaders) {
  const struct {
    const char* hex;
    const char* why;
  } cases[] = {
      {"4001", "two bytes for a one-byte length"},
      {"80000001", "four bytes for a one-byte length"},
      {"80003fff", "four bytes for a two-byte length"},
      {"c0000000", "reserved prefix 0b11"},
      {"40", "truncated two-byte header"},
      {"800000", "truncated four-byte header"},
      {"", "nothing at all"},
  };
  for (const auto& c : cases) {
    const Bytes data = from_hex(c.hex);
    Reader r(data);
    std::uint64_t length = 0;
    EXPECT_FALSE(r.varint(length)) << c.why;
  }
}

TEST(Vector, LengthsAreBoundedByTheBytesPresent) {
  // A header promising 1 GiB over three bytes of body.
  const Bytes data = from_hex("bfffffff010203");
  Reader r(data);
  Bytes out;
  EXPECT_FALSE(r.opaque(out));
  EXPECT_TRUE(r.failed());
  // On failure the output is left untouched.
  EXPECT_TRUE(out.empty());
}

TEST(Vector, NestedBodiesAndExactDecoding) {
  Writer w;
  w.vector([](Writer& body) {
    body.u16(0x0102);
    body.opaque(from_hex("aabb"));
  });
  w.u8(7);
  const Bytes encoded = w.take();
  // The body is 5 bytes: 0102, then header 02 and aabb. The 05 header goes in front of it, and the
  // tail 07 follows.
  EXPECT_EQ(to_hex(encoded), "0501020" "2aabb07");

  Reader r(encoded);
  // A placeholder over no bytes; vector() replaces it with the body reader.
  Reader body{BytesView{}};
  ASSERT_TRUE(r.vector(body));
  std::uint16_t v16 = 0;
  Bytes inner;
  ASSERT_TRUE(body.u16(v16));
  ASSERT_TRUE(body.opaque(inner));
  EXPECT_TRUE(body.finished());
  EXPECT_EQ(v16, 0x0102);
  EXPECT_EQ(to_hex(inner), "aabb");
  std::uint8_t tail = 0;
  ASSERT_TRUE(r.u8(tail));
  EXPECT_TRUE(r.finished());

  auto read_u8 = [](Reader& rr, std::uint8_t& out) { return rr.u8(out); };
  EXPECT_TRUE((decode_exact<std::uint8_t>(from_hex("07"), read_u8).ok()));
  // decode_exact needs the input fully used; the leftover 08 fails it.
  EXPECT_FALSE((decode_exact<std::uint8_t>(from_hex("0708"), read_u8).ok()));
}

TEST(Vector, HeaderOfEachSizeGoesInFrontOfItsBody) {
  // Bodies at the edges of the 1-, 2- and 4-byte headers, nested inside
  // another vector after bytes already written.
  for (const std::size_t size : {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{16383},
                                 std::size_t{16384}}) {
    SCOPED_TRACE(size);
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Writer w;
    w.u8(0xee);
    w.vector([&](Writer& outer) {
      outer.u8(0xdd);
      outer.vector([&](Writer& inner) { inner.raw(body); });
    });
    Writer expected_inner;
    expected_inner.u8(0xdd);
    expected_inner.opaque(body);
    Writer expected;
    expected.u8(0xee);
    // The expected bytes come from opaque(), which writes the header first, while the tested path
    // inserts it afterwards, so this compares the two ways.
    expected.opaque(expected_inner.bytes());
    EXPECT_EQ(w.bytes(), expected.bytes());
    EXPECT_FALSE(w.failed());
  }
}

TEST(Optional, PresenceByteIsZeroOrOne) {
  for (const char* hex : {"00", "01"}) {
    const Bytes data = from_hex(hex);
    Reader r(data);
    bool present = false;
    EXPECT_TRUE(r.presence(present));
  }
  const Bytes bad = from_hex("02");
  Reader r(bad);
  bool present = false;
  EXPECT_FALSE(r.presence(present));
}

// The budget is shared by every nested vector of one decode, so elements
// spread over many small lists are charged together; a reader without a
// budget (the library's own records) is not charged.
TEST(DecodeBudget, NestedListsShareOneAllowance) {
  constexpr std::size_t kLists = 64;
  constexpr std::size_t kPerList = 256;
  Writer w;
  w.vector([&](Writer& outer) {
    for (std::size_t i = 0; i < kLists; ++i) {
      outer.vector([&](Writer& inner) {
        for (std::size_t j = 0; j < kPerList; ++j) inner.u8(0);
      });
    }
  });
  const Bytes data = w.take();
  // The allowance grows with the input size, so larger inputs may decode more elements.
  const std::size_t allowance = DecodeBudget::kFixed + DecodeBudget::kPerInputByte * data.size();
  auto read_all = [](Reader& r, std::size_t element_size) {
    return read_elements(r, 0, SIZE_MAX, [&](Reader& list) {
      return read_elements(list, element_size, SIZE_MAX, [](Reader& e) {
        std::uint8_t b = 0;
        return e.u8(b);
      });
    });
  };
  // 64 lists of 256 elements make 16384 in all; `fits` is the largest per-element size that the
  // allowance covers for all of them.
  const std::size_t fits = allowance / (kLists * kPerList);
  for (const auto& [element_size, ok] : {std::pair{fits, true}, std::pair{fits + 1, false}}) {
    DecodeBudget budget(data.size());
    Reader r(data, &budget);
    EXPECT_EQ(read_all(r, element_size) && r.finished(), ok) << element_size;
  }
  Reader unbudgeted(data);
  // Without a budget even a thousand times that size decodes.
  EXPECT_TRUE(read_all(unbudgeted, fits * 1000) && unbudgeted.finished());
}

TEST(Vector, CountBoundIsExact) {
  const Bytes data = from_hex("03010203");
  for (const auto& [bound, ok] : {std::pair{std::size_t{3}, true}, std::pair{std::size_t{2}, false}}) {
    Reader r(data);
    // Three elements pass with a bound of three and fail with two, so the bound is inclusive.
    EXPECT_EQ(read_elements(r, 1, bound, [](Reader& e) {
                std::uint8_t b = 0;
                return e.u8(b);
              }) && r.finished(),
              ok);
  }
}

}  // namespace
}  // namespace mls::codec
