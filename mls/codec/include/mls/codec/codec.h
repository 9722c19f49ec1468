#pragma once

// TLS presentation language with the variable-length vector headers of
// RFC 9420 (section 2.1.2). Writers always use the minimal header; readers
// refuse any other, and bound every length by the bytes actually present.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "mls/codec/reasons.h"
#include "mls/common/bytes.h"
#include "mls/common/result.h"

namespace mls::codec {

// Largest length a variable-length header can carry.
inline constexpr std::uint64_t kMaxVarint = (1u << 30) - 1;

class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  void raw(BytesView data) { out_.insert(out_.end(), data.begin(), data.end()); }
  // Variable-length header; lengths above kMaxVarint mark the writer failed.
  void varint(std::uint64_t v);
  // opaque<V>: header then bytes.
  void opaque(BytesView data) {
    varint(data.size());
    raw(data);
  }
  // A vector whose body `fill(Writer&)` writes; the header is sized afterwards.
  // The body is written in place and the header put in front of it: large
  // records (a tree of thousands of leaves, each with vectors inside) then
  // cost one move of each body by a few bytes, not a buffer of its own grown
  // and copied over.
  template <class Fill>
  void vector(Fill&& fill) {
    const std::size_t start = out_.size();
    fill(*this);
    insert_header(start);
  }
  template <class T, class Fill>
  void optional(const std::optional<T>& value, Fill&& fill) {
    if (value) {
      u8(1);
      fill(*this, *value);
    } else {
      u8(0);
    }
  }

  bool failed() const { return failed_; }
  const Bytes& bytes() const { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  // The varint header of the bytes from `start` to the end, put at `start`.
  void insert_header(std::size_t start);

  Bytes out_;
  bool failed_ = false;
};

// What decoding one untrusted input may allocate for the elements of its
// lists. A list element can be one byte on the wire and hundreds in memory,
// so without a bound a message of a few megabytes could decode into
// gigabytes. Honest messages stay far below it: the allowance grows with the
// input and starts with a generous fixed part for small inputs.
class DecodeBudget {
 public:
  static constexpr std::size_t kFixed = std::size_t{16} << 20;
  static constexpr std::size_t kPerInputByte = 6;

  explicit DecodeBudget(std::size_t input_size) : left_(kFixed + kPerInputByte * input_size) {}
  bool take(std::size_t bytes) {
    if (bytes > left_) return false;
    left_ -= bytes;
    return true;
  }

 private:
  std::size_t left_;
};

// A reader over a borrowed byte range. Every read reports success; after the
// first failure all further reads fail too, so decoders may check once. The
// first failure's reason is kept.
// Readers of untrusted input carry a DecodeBudget, shared with the readers
// of their nested vectors; a reader without one (our own records) is not
// charged.
class Reader {
 public:
  explicit Reader(BytesView data, DecodeBudget* budget = nullptr) : data_(data), budget_(budget) {}

  bool u8(std::uint8_t& v);
  bool u16(std::uint16_t& v);
  bool u32(std::uint32_t& v);
  bool u64(std::uint64_t& v);
  bool raw(std::size_t n, BytesView& out);
  bool raw(std::size_t n, Bytes& out);
  bool varint(std::uint64_t& v);
  bool opaque(Bytes& out);
  bool opaque(BytesView& out);
  // Reads a vector header and hands a reader over exactly its body.
  bool vector(Reader& body);
  // Reads the optional<T> presence byte (0 or 1 only).
  bool presence(bool& present);

  bool failed() const { return failure_.has_value(); }
  // The first failure's reason. Every read that refuses a value fails its
  // reader with a reason; one that did not is counted as an unknown value.
  DecodeReason failure() const { return failure_.value_or(DecodeReason::unknown_value); }
  bool empty() const { return pos_ == data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }
  // Bytes consumed since `start` (a value of position()).
  BytesView consumed_since(std::size_t start) const { return data_.subspan(start, pos_ - start); }
  // True when nothing failed and every byte was consumed.
  bool finished() const { return !failed() && empty(); }
  // Marks the reader failed, keeping an earlier reason; always false.
  bool fail(DecodeReason why) {
    if (!failure_) failure_ = why;
    return false;
  }
  // Charges the memory a decoded element takes; fails once the budget is spent.
  bool charge(std::size_t bytes) {
    if (failed()) return false;
    if (budget_ != nullptr && !budget_->take(bytes)) return fail(DecodeReason::budget_spent);
    return true;
  }

 private:
  BytesView data_;
  std::size_t pos_ = 0;
  std::optional<DecodeReason> failure_;
  DecodeBudget* budget_ = nullptr;
};

// Reads each element of a vector body with `read(Reader&) -> bool` until the
// body is exhausted, charging `element_size` bytes for each (what the element
// costs in memory, its container's slot included). At most `max_count`
// elements are read: a list longer than its structure can hold fails.
template <class Read>
bool read_elements(Reader& r, std::size_t element_size, std::size_t max_count, Read&& read) {
  Reader body{BytesView{}};
  if (!r.vector(body)) return false;
  std::size_t count = 0;
  while (!body.empty()) {
    if (count++ == max_count) return r.fail(DecodeReason::too_many_elements);
    if (!body.charge(element_size) || !read(body)) return r.fail(body.failure());
  }
  return !body.failed() || r.fail(body.failure());
}

// The error of a reader that refused its value or left bytes after it.
inline Error refusal(const Reader& r) {
  return fail(r.failed() || r.empty() ? r.failure() : DecodeReason::trailing_bytes);
}

// Decodes exactly one value from `data` with `read(Reader&, T&) -> bool`;
// trailing bytes fail. The input is treated as untrusted: its lists are
// charged to a DecodeBudget.
template <class T, class Read>
Result<T> decode_exact(BytesView data, Read&& read) {
  DecodeBudget budget(data.size());
  Reader r(data, &budget);
  T value{};
  if (!read(r, value) || !r.finished()) return refusal(r);
  return value;
}

}  // namespace mls::codec
