#pragma once

#include <string>
#include <utility>
#include <variant>

namespace mls {

// Why an MLS operation failed. The engine reports every failure with one
// fixed text; the reason exists for tests and debugging only and never
// carries secret material.
struct Error {
  std::string reason;
};

inline Error fail(std::string reason) { return Error{std::move(reason)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}      // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(v_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { return std::get<Error>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Result of an operation that gives nothing on success.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return error_; }

 private:
  Error error_;
  bool failed_ = false;
};

}  // namespace mls

// Propagates a failure of a Result or Status expression.
#define MLS_TRY(expr)                                  \
  do {                                                 \
    auto&& mls_try_result_ = (expr);                   \
    if (!mls_try_result_.ok()) return mls_try_result_.error(); \
  } while (0)
