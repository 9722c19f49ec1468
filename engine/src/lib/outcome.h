#pragma once

#include <string>
#include <utility>
#include <variant>

namespace engine {

// An engine failure: one of the fixed reply texts, nothing more.
struct Failure {
  std::string text;
};

template <class T>
class [[nodiscard]] Outcome {
 public:
  Outcome(T value) : v_(std::move(value)) {}       // NOLINT: implicit by design
  Outcome(Failure failure) : v_(std::move(failure)) {}  // NOLINT: implicit by design

  bool ok() const { return std::holds_alternative<T>(v_); }
  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  const Failure& failure() const { return std::get<Failure>(v_); }

 private:
  std::variant<T, Failure> v_;
};

struct Done {};
using Check = Outcome<Done>;

}  // namespace engine

// Ends the enclosing function with the failure of an Outcome expression.
#define ENGINE_TRY(expr)                                     \
  do {                                                       \
    auto&& engine_try_outcome_ = (expr);                     \
    if (!engine_try_outcome_.ok()) return engine_try_outcome_.failure(); \
  } while (0)
