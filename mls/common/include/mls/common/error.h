#pragma once

// Why an MLS operation failed: a reason code from one enumeration per
// family of failures. The engine reports every failure with one fixed text;
// the reason is for tests and debugging only. It is a code and a pointer to
// a static description, so failing allocates nothing, and it never carries
// secret material.

#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

namespace mls {

enum class ErrorFamily : std::uint8_t {
  decode,       // wire encodings
  record,       // the store's records
  crypto,       // primitives and labeled operations
  schedule,     // key schedule, secret tree, ratchets, PSKs
  key_package,  // KeyPackage validation and building
  leaf_node,    // LeafNode validation against a tree
  tree,         // ratchet tree shape and validity
  path,         // UpdatePaths and the private keys of a path
  framing,      // message framing and protection
  group,        // the group's rules and state
  testing,      // what test fixtures refuse
};

// A reason enumeration declares, next to it, `family_of(R)` and a
// `describe(R)` that gives a short static text.
template <class R>
concept Reason = std::is_enum_v<R> && requires(R r) {
  { family_of(r) } -> std::same_as<ErrorFamily>;
  { describe(r) } -> std::same_as<const char*>;
};

class Error {
 public:
  template <Reason R>
  explicit Error(R reason)
      : description_(describe(reason)), code_(static_cast<std::uint16_t>(reason)), family_(family_of(reason)) {}

  template <Reason R>
  bool is(R reason) const {
    return family_ == family_of(reason) && code_ == static_cast<std::uint16_t>(reason);
  }
  ErrorFamily family() const { return family_; }
  const char* description() const { return description_; }

  friend bool operator==(const Error& a, const Error& b) { return a.family_ == b.family_ && a.code_ == b.code_; }
  template <Reason R>
  friend bool operator==(const Error& error, R reason) {
    return error.is(reason);
  }

 private:
  const char* description_;
  std::uint16_t code_;
  ErrorFamily family_;
};

template <Reason R>
Error fail(R reason) {
  return Error(reason);
}

// For test output: the description.
std::ostream& operator<<(std::ostream& out, const Error& error);
template <Reason R>
std::ostream& operator<<(std::ostream& out, R reason) {
  return out << Error(reason);
}

}  // namespace mls
