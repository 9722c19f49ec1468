#pragma once

// Helpers shared by the message codecs: vectors of structs, vectors of
// uint16 values, and one-byte or two-byte enumerations that refuse values
// outside their known range.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/tree/tree_math.h"

namespace mls::detail {

template <class T>
void write_list(codec::Writer& w, const std::vector<T>& items) {
  w.vector([&](codec::Writer& body) {
    for (const auto& item : items) write(body, item);
  });
}

// Every element consumes at least one byte and is charged to the reader's
// decode budget; `max_items` is the most elements the structure can hold.
template <class T>
bool read_list(codec::Reader& r, std::vector<T>& items, std::size_t max_items = SIZE_MAX) {
  items.clear();
  return codec::read_elements(r, sizeof(T), max_items, [&](codec::Reader& body) {
    T item{};
    if (!read(body, item)) return false;
    items.push_back(std::move(item));
    return true;
  });
}

void write_u16_list(codec::Writer& w, const std::vector<std::uint16_t>& values);
bool read_u16_list(codec::Reader& r, std::vector<std::uint16_t>& values, std::size_t max_items = SIZE_MAX);
// Leaf indices go on the wire as uint32.
void write_leaf_list(codec::Writer& w, const std::vector<tree::LeafIndex>& values);
bool read_leaf_list(codec::Reader& r, std::vector<tree::LeafIndex>& values, std::size_t max_items = SIZE_MAX);
void write_opaque_list(codec::Writer& w, const std::vector<Bytes>& values);
bool read_opaque_list(codec::Reader& r, std::vector<Bytes>& values, std::size_t max_items = SIZE_MAX);

// Reads a uint8 enumeration whose known values are first..last.
template <class E>
bool read_u8_enum(codec::Reader& r, E& out, E first, E last) {
  std::uint8_t raw = 0;
  if (!r.u8(raw)) return false;
  if (raw < static_cast<std::uint8_t>(first) || raw > static_cast<std::uint8_t>(last)) {
    return r.fail(DecodeReason::unknown_value);
  }
  out = static_cast<E>(raw);
  return true;
}

// Reads a uint16 enumeration whose known values are first..last.
template <class E>
bool read_u16_enum(codec::Reader& r, E& out, E first, E last) {
  std::uint16_t raw = 0;
  if (!r.u16(raw)) return false;
  if (raw < static_cast<std::uint16_t>(first) || raw > static_cast<std::uint16_t>(last)) {
    return r.fail(DecodeReason::unknown_value);
  }
  out = static_cast<E>(raw);
  return true;
}

template <class E>
void write_u8_enum(codec::Writer& w, E value) {
  w.u8(static_cast<std::uint8_t>(value));
}

template <class E>
void write_u16_enum(codec::Writer& w, E value) {
  w.u16(static_cast<std::uint16_t>(value));
}

template <class T>
Bytes encode_with(const T& value) {
  codec::Writer w;
  write(w, value);
  return w.take();
}

// Decodes exactly one T; trailing bytes fail.
template <class T>
Result<T> decode_with(BytesView data) {
  return codec::decode_exact<T>(data, [](codec::Reader& r, T& value) { return read(r, value); });
}

}  // namespace mls::detail
