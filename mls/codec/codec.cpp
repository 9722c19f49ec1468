/*
 * Big-endian integers and length-prefixed vectors for MLS encoding. The Writer appends to one
 * buffer and sets failed_ instead of throwing. A vector's body is written first, then
 * insert_header puts its length in front of it. The Reader keeps a position into borrowed bytes.
 * Each read checks failed() first, so after one failure every later read fails too. vector() hands
 * out a sub-reader over the body that shares the same budget pointer.
 */
#include "mls/codec/codec.h"

#include <array>

namespace mls::codec {

void Writer::u16(std::uint16_t v) {
  out_.push_back(static_cast<std::uint8_t>(v >> 8));
  out_.push_back(static_cast<std::uint8_t>(v));
}

void Writer::u32(std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Writer::u64(std::uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Writer::varint(std::uint64_t v) {
  // The top two bits of the first byte give the size: 1, 2 or 4 bytes. 300, for example, becomes
  // 0x4000 | 300 = 0x412c, written as 41 2c.
  if (v < (1u << 6)) {
    u8(static_cast<std::uint8_t>(v));
  } else if (v < (1u << 14)) {
    u16(static_cast<std::uint16_t>(0x4000 | v));
  } else if (v <= kMaxVarint) {
    u32(static_cast<std::uint32_t>(0x80000000u | v));
  } else {
    // Too large for any header: nothing is written and the writer is marked failed.
    failed_ = true;
  }
}

void Writer::insert_header(std::size_t start) {
  // The body was already written from `start`, so its length is known only now; a 64-byte body
  // gets the two-byte header 40 40.
  const std::uint64_t length = out_.size() - start;
  std::array<std::uint8_t, 4> header{};
  std::size_t size = 0;
  if (length < (1u << 6)) {
    header[0] = static_cast<std::uint8_t>(length);
    size = 1;
  } else if (length < (1u << 14)) {
    header[0] = static_cast<std::uint8_t>(0x40 | (length >> 8));
    header[1] = static_cast<std::uint8_t>(length);
    size = 2;
  } else if (length <= kMaxVarint) {
    // Four bytes big-endian, then the top bit set as the four-byte prefix.
    for (std::size_t i = 0; i < 4; ++i) header[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    header[0] |= 0x80;
    size = 4;
  } else {
    // The body stays in the buffer without a header; callers must check failed().
    failed_ = true;
    return;
  }
  // Inserting moves the body up by the header size, so nested vectors nest correctly.
  out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(start), header.begin(),
              header.begin() + static_cast<std::ptrdiff_t>(size));
}

bool Reader::u8(std::uint8_t& v) {
  if (failed() || remaining() < 1) return fail(DecodeReason::truncated);
  v = data_[pos_++];
  return true;
}

bool Reader::u16(std::uint16_t& v) {
  if (failed() || remaining() < 2) return fail(DecodeReason::truncated);
  // Big-endian: the first byte is the high one.
  v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
  pos_ += 2;
  return true;
}

bool Reader::u32(std::uint32_t& v) {
  if (failed() || remaining() < 4) return fail(DecodeReason::truncated);
  v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | data_[pos_ + i];
  pos_ += 4;
  return true;
}

bool Reader::u64(std::uint64_t& v) {
  if (failed() || remaining() < 8) return fail(DecodeReason::truncated);
  v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | data_[pos_ + i];
  pos_ += 8;
  return true;
}

bool Reader::raw(std::size_t n, BytesView& out) {
  if (failed() || remaining() < n) return fail(DecodeReason::truncated);
  // A view into the input, not a copy; it is valid only while that input lives.
  out = data_.subspan(pos_, n);
  pos_ += n;
  return true;
}

bool Reader::raw(std::size_t n, Bytes& out) {
  BytesView view;
  if (!raw(n, view)) return false;
  out.assign(view.begin(), view.end());
  return true;
}

bool Reader::varint(std::uint64_t& v) {
  std::uint8_t first = 0;
  if (failed() || remaining() < 1) return fail(DecodeReason::truncated);
  first = data_[pos_];
  // Prefix 0, 1 or 2 means 1, 2 or 4 bytes; 3 is reserved.
  const unsigned prefix = first >> 6;
  if (prefix == 3) return fail(DecodeReason::bad_length_header);
  const std::size_t size = std::size_t{1} << prefix;
  if (remaining() < size) return fail(DecodeReason::truncated);
  v = first & 0x3f;
  for (std::size_t i = 1; i < size; ++i) v = (v << 8) | data_[pos_ + i];
  // Only the minimal header is valid.
  if ((size == 2 && v < (1u << 6)) || (size == 4 && v < (1u << 14))) return fail(DecodeReason::bad_length_header);
  pos_ += size;
  return true;
}

bool Reader::opaque(BytesView& out) {
  std::uint64_t n = 0;
  if (!varint(n)) return false;
  // A huge length fails in raw() as truncated, before any copy is made.
  return raw(static_cast<std::size_t>(n), out);
}

bool Reader::opaque(Bytes& out) {
  BytesView view;
  if (!opaque(view)) return false;
  out.assign(view.begin(), view.end());
  return true;
}

bool Reader::vector(Reader& body) {
  BytesView view;
  if (!opaque(view)) return false;
  // The nested reader is charged against the same budget as its parent.
  body = Reader(view, budget_);
  return true;
}

bool Reader::presence(bool& present) {
  std::uint8_t flag = 0;
  if (!u8(flag)) return false;
  // Any flag other than 0 or 1 is rejected instead of read as true.
  if (flag > 1) return fail(DecodeReason::unknown_value);
  present = flag == 1;
  return true;
}

}  // namespace mls::codec
