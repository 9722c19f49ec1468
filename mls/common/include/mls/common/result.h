#pragma once

// A value or an error. The MLS library fails with mls::Error; the engine
// uses the same template with its own failure type.

#include <optional>
#include <utility>
#include <variant>

#include "mls/common/error.h"

namespace mls {

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : v_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const { return std::get<E>(v_); }

 private:
  std::variant<T, E> v_;
};

// An operation that gives nothing on success.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace mls

// Ends the enclosing function with the error of a failed Result expression.
#define MLS_TRY(expr)                                          \
  do {                                                         \
    auto&& mls_try_result_ = (expr);                           \
    if (!mls_try_result_.ok()) return mls_try_result_.error(); \
  } while (0)
