#pragma once

// The engine's JSON reading rules, without building a tree: read_line()
// checks a whole line in one pass that keeps nothing but the nesting, and
// the values it gives are views into the line, read on demand.
//
// The rules: exactly one value per line; whitespace (space, tab, LF, CR)
// only around tokens, no byte-order mark; strings in strict UTF-8 without
// raw control bytes, with RFC 8259 escapes and no unpaired surrogate; at
// most 127 arrays and objects open at once; a number is an unsigned or
// signed 64-bit integer when written as an integer that fits, else a
// double, and one too large for a double refuses the line; where an object
// repeats a key, the last member counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::json {

inline constexpr int kMaxDepth = 127;

enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

// A number as the rules read it.
struct Number {
  enum class Form : std::uint8_t { unsigned_integer, signed_integer, floating };
  Form form = Form::unsigned_integer;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double floating_value = 0;
};

// A value inside a line that read_line() accepted: a view of its text,
// valid as long as the line.
class Value {
 public:
  // No value yet: only to be assigned to.
  Value() = default;

  Kind kind() const;
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }
  bool is_null() const { return kind() == Kind::null; }
  bool is_true() const { return text_ == "true"; }
  // The value's text as it stands in the line.
  std::string_view text() const { return text_; }

  // A string's text between its quotes, escapes as written.
  std::string_view string_raw() const { return text_.substr(1, text_.size() - 2); }
  bool string_has_escape() const { return string_raw().find('\\') != std::string_view::npos; }
  // A string's bytes after unescaping.
  std::string string() const;

  Number number() const;
  // An integer (no fraction, no exponent) from 0 to `max`; "-0" reads as 0.
  std::optional<std::uint64_t> integer_at_most(std::uint64_t max) const;

 private:
  friend class Elements;
  friend class Members;
  friend class Reader;
  Value(const char* begin, const char* end) : text_(begin, static_cast<std::size_t>(end - begin)) {}
  std::string_view text_;
};

// An object member's key, as written.
struct Key {
  std::string_view raw;
  bool escaped = false;

  // Compares the key after unescaping.
  bool is(std::string_view name) const;
  std::string text() const;
};

// The elements of an array, in order; the value must be an array.
class Elements {
 public:
  explicit Elements(Value array);
  bool next(Value& element);
  // The element count; walks the array.
  static std::size_t count(Value array);

 private:
  const char* p_;
  const char* end_;
  bool done_ = false;
};

// The members of an object, in order, repeated keys included; the value
// must be an object.
class Members {
 public:
  explicit Members(Value object);
  bool next(Key& key, Value& value);

  // The same in two steps, for a reader that scans a member's value itself:
  // next_key() leaves the position at the value, value_start() shows it, and
  // either value() takes it or resume_after() continues past its end.
  bool next_key(Key& key);
  const char* value_start() const { return p_; }
  Value value();
  void resume_after(const char* value_end) { p_ = value_end; }

 private:
  const char* p_;
  const char* end_;
  bool done_ = false;
};

// Told of each member of the line's value when that value is an object.
class TopLevelMembers {
 public:
  virtual void member(const Key& key, Value value) = 0;

  // Offered each member value of an object that is the value of the
  // top-level member `top_key` (unescaped keys only), before the reader
  // checks it: gives the end of the value when it checked the value under
  // these rules itself, in the same pass, or null to leave it to the reader.
  // `end` is the end of the line.
  virtual const char* check_nested(std::string_view /*top_key*/, std::string_view /*key*/, const char* /*value*/,
                                   const char* /*end*/) {
    return nullptr;
  }

 protected:
  ~TopLevelMembers() = default;
};

// The line's one value, or nothing when the line breaks a rule.
std::optional<Value> read_line(std::string_view line, TopLevelMembers* members = nullptr);

// Scanning helpers for readers that walk checked text themselves. Each
// takes a position in a line that read_line() accepted and a bound up to
// which the text surely goes on (the end of an enclosing value).
// Past the closing quote of the string whose opening quote is at `p`.
const char* skip_string(const char* p, const char* end);
// Past the value that starts at `p`.
const char* skip_value(const char* p, const char* end);
// Past any whitespace at `p`.
const char* skip_space(const char* p);
// The same in text not checked yet, which may end at `end`.
const char* skip_space(const char* p, const char* end);

// Appends the bytes of a string's raw text (escapes as written, already
// checked by read_line) to `out`.
void append_unescaped(std::string& out, std::string_view raw);

}  // namespace engine::json
