#pragma once

// The key/value store that the group layer reads and writes. Keys and values
// are opaque byte strings; values often hold private keys, so they are kept
// in wiping buffers, unless a reader asks for a value as public (a record
// that holds no secret, such as the ratchet tree). One store serves one
// request and is dropped after it.
//
// A value may also be held in the encoded text it arrived in (the caller's
// request), to be decoded only when it is read. A request touches few of its
// records, so most are never decoded, and a writer can hand on the text of
// every record that was not replaced instead of encoding it again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "mls/common/bytes.h"
#include "mls/common/secret.h"

namespace mls {

class Store {
 public:
  // Turns a text that put_encoded was given into the value's bytes: `size`
  // gives how many, `decode` writes them. It is handed only texts that its
  // owner checked before, so it cannot fail.
  struct Decoder {
    std::size_t (*size)(std::string_view text) = nullptr;
    void (*decode)(std::string_view text, std::uint8_t* out) = nullptr;
    // For a text form that can be cut: a text cut after a multiple of
    // `text_unit` characters decodes to the bytes cut after that multiple of
    // `byte_unit` (4 and 3 for base64). Zero when a text decodes only whole.
    std::size_t text_unit = 0;
    std::size_t byte_unit = 0;
  };

  // One value, as bytes or as its encoded text.
  class Value {
   public:
    explicit Value(Secret bytes) : bytes_(std::move(bytes)), decoded_(true) {}
    Value(std::string_view text, Decoder decode) : text_(text), decode_(decode) {}
    // Copied only through Store::clone(): each copied value is a Secret of
    // its own, wiped with its copy; a public copy is decoded again from the
    // text when read.
    Value clone() const {
      Value copy(bytes_.clone());
      copy.decoded_ = decoded_;
      copy.text_ = text_;
      copy.decode_ = decode_;
      return copy;
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;

    // Decoded on first use and kept; a store is used by one thread at a
    // time, reads included.
    const Secret& bytes() const {
      if (!decoded_) {
        bytes_ = Secret(decode_.size(text_));
        decode_.decode(text_, bytes_.data());
        decoded_ = true;
      }
      return bytes_;
    }
    // The same for a value that holds no secret: a text is decoded into a
    // plain buffer, neither zeroed first nor wiped after.
    BytesView public_bytes() const {
      if (decoded_) return bytes_.view();
      if (!public_) {
        public_size_ = decode_.size(text_);
        public_ = std::make_unique_for_overwrite<std::uint8_t[]>(public_size_);
        decode_.decode(text_, public_.get());
      }
      return BytesView(public_.get(), public_size_);
    }
    // `size` bytes from `at` of a value that holds no secret, decoding no
    // more of a text that can be cut than the units they lie in; nothing
    // when they are not all within the value.
    std::optional<Bytes> public_range(std::size_t at, std::size_t size) const;
    // Whether the value is still the text it arrived in, which text() gives.
    bool is_encoded() const { return decode_.decode != nullptr; }
    std::string_view text() const { return text_; }

   private:
    mutable Secret bytes_;
    mutable bool decoded_ = false;
    std::string_view text_;
    Decoder decode_;
    mutable std::unique_ptr<std::uint8_t[]> public_;
    mutable std::size_t public_size_ = 0;
  };

  Store() = default;
  // A store holds private keys: it is copied only on purpose, with clone().
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  Store(Store&&) noexcept = default;
  Store& operator=(Store&&) noexcept = default;
  Store clone() const;

  // Later puts with an equal key replace the earlier value.
  void put(BytesView key, Secret value);
  void put(BytesView key, BytesView value) { put(key, Secret(value)); }
  // The text is not copied: it must outlive the store and its copies.
  void put_encoded(BytesView key, std::string_view text, Decoder decode);
  const Secret* get(BytesView key) const;
  // A value that holds no secret, as public_bytes() gives it; nothing when
  // the key is absent. The view lasts as long as the record is not replaced.
  std::optional<BytesView> get_public(BytesView key) const;
  // The value as it is held, decoded or not; null when the key is absent.
  const Value* held(BytesView key) const;
  bool contains(BytesView key) const { return records_.find(key) != records_.end(); }
  void erase(BytesView key);
  std::size_t size() const { return records_.size(); }
  void reserve(std::size_t records) { records_.reserve(records); }

  // Visits every record once, in no particular order.
  template <class Visit>
  void for_each(Visit&& visit) const {
    for (const auto& [key, value] : records_) visit(BytesView(key), value.bytes().view());
  }
  // The same, giving each value as it is held, so that a value still in its
  // text need not be decoded.
  template <class Visit>
  void for_each_held(Visit&& visit) const {
    for (const auto& [key, value] : records_) visit(BytesView(key), value);
  }

 private:
  // Lookups by a view, without copying the key.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(BytesView key) const noexcept {
      return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    }
    std::size_t operator()(const Bytes& key) const noexcept { return (*this)(BytesView(key)); }
  };
  struct KeyEqual {
    using is_transparent = void;
    bool operator()(BytesView a, BytesView b) const noexcept { return equal(a, b); }
  };
  std::unordered_map<Bytes, Value, KeyHash, KeyEqual> records_;
};

}  // namespace mls
