#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "mls/common/bytes.h"
#include "mls/common/wipe.h"

namespace mls {

// Key material that wipes itself when dropped. It moves but does not copy:
// a second copy of a key is made only on purpose, with clone(), so every
// copy is a Secret that wipes too. It has no stream operator and no hex
// conversion on purpose: secrets are never printed.
class Secret {
 public:
  Secret() = default;
  // Takes the buffer over; an lvalue argument is copied first, so pass an
  // rvalue when the source must not linger.
  explicit Secret(Bytes bytes) : bytes_(std::move(bytes)) {}
  explicit Secret(BytesView bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit Secret(std::size_t size) : bytes_(size, 0) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  Secret(Secret&& other) noexcept : bytes_(std::move(other.bytes_)) { other.wipe(); }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) {
      wipe();
      bytes_ = std::move(other.bytes_);
      other.wipe();
    }
    return *this;
  }
  ~Secret() { wipe(); }

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  BytesView view() const { return bytes_; }
  // A second Secret with the same bytes.
  Secret clone() const { return Secret(view()); }
  // Explicit copy out, for places that must hand the bytes to a format.
  Bytes reveal() const { return bytes_; }

  friend bool operator==(const Secret& a, const Secret& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
  }

 private:
  void wipe() {
    wipe_bytes(bytes_.data(), bytes_.size());
    bytes_.clear();
  }
  Bytes bytes_;
};

}  // namespace mls
