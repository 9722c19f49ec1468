/*
 * Checks a whole line of JSON in one pass, then lets callers walk its objects and arrays lazily
 * without building a tree. Reader checks the grammar, nesting depth, UTF-8, escapes and whether
 * numbers fit a double. Along the way it reports each top-level member to an optional
 * TopLevelMembers sink, which may also check a value nested one level down itself and say where it
 * ends. Value, Elements, Members and Key only slice text Reader accepted, so their skips test few
 * bounds and must be given nothing else. Unescaping waits until a caller asks for a string's text.
 */
#include "src/lib/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "src/lib/byte_scan.h"

namespace engine::json {

namespace {

// The four whitespace bytes JSON allows; no other space counts.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hex digits at p, or -1.
long hex4(const char* p) {
  // Returns at the first non-hex byte, so it reads no further than that byte.
  long v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = hex_value(p[i]);
    if (h < 0) return -1;
    v = (v << 4) | h;
  }
  return v;
}

// Encodes a code point in one to four bytes chosen by its range, e.g. U+00E9 gives 0xC3 0xA9.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

// Where a number's parts lie, for a number already checked.
struct NumberParts {
  bool negative = false;
  std::string_view integer;   // digits before any '.', no sign
  std::string_view fraction;  // digits after '.', may be empty
  // True only when the text ends right after the integer digits, so "-12" is integral and "12.0"
  // or "1e3" is not.
  bool integral = true;       // neither fraction nor exponent
};

// Expects a number Reader accepted, so text[0] exists and integer digits follow any sign.
NumberParts parts_of(std::string_view text) {
  NumberParts parts;
  std::size_t i = 0;
  if (text[0] == '-') {
    parts.negative = true;
    i = 1;
  }
  std::size_t j = i;
  while (j < text.size() && is_digit(text[j])) ++j;
  parts.integer = text.substr(i, j - i);
  if (j < text.size() && text[j] == '.') {
    std::size_t k = j + 1;
    while (k < text.size() && is_digit(text[k])) ++k;
    parts.fraction = text.substr(j + 1, k - j - 1);
  }
  parts.integral = j == text.size();
  return parts;
}

// The digits as an unsigned 64-bit value, or nothing when they do not fit.
std::optional<std::uint64_t> digits_value(std::string_view digits) {
  std::uint64_t v = 0;
  // Fails for values above 18446744073709551615, and the end test makes any trailing byte fail
  // too.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

}  // namespace

// One pass over a line under the reading rules; memory grows only with the
// nesting, which the rules bound.
class Reader {
 public:
  // `members` may be null; then nothing is reported and no nested check is offered.
  Reader(std::string_view line, TopLevelMembers* members)
      : p_(line.data()), end_(line.data() + line.size()), members_(members) {}

  // Spaces around the value are allowed but left out of the returned Value; anything else after
  // the one value fails the line, so "1 2" is rejected.
  std::optional<Value> line() {
    skip_spaces();
    const char* start = p_;
    if (!value(0)) return std::nullopt;
    const char* stop = p_;
    skip_spaces();
    if (p_ != end_) return std::nullopt;
    return Value(start, stop);
  }

 private:
  bool at(char c) const { return p_ != end_ && *p_ == c; }

  void skip_spaces() {
    while (p_ != end_ && is_space(*p_)) ++p_;
  }

  bool value(int depth) {
    if (p_ == end_) return false;
    // Chooses by the first byte; anything else goes to number(), which fails unless the byte is
    // '-' or a digit.
    switch (*p_) {
      case '{':
        return object(depth);
      case '[':
        return array(depth);
      case '"': {
        // Only keys use the escape flag; a string value's flag is dropped.
        bool escaped = false;
        return string(escaped);
      }
      case 't':
        return literal("true");
      case 'f':
        return literal("false");
      case 'n':
        return literal("null");
      default:
        return number();
    }
  }

  // `depth` containers are open around this one.
  bool object(int depth) {
    // Refuses to open a container at kMaxDepth, which bounds the recursion and so the memory.
    if (depth == kMaxDepth) return false;
    ++p_;
    skip_spaces();
    if (at('}')) {
      ++p_;
      return true;
    }
    for (;;) {
      if (!at('"')) return false;
      const char* key_start = p_ + 1;
      bool escaped = false;
      if (!string(escaped)) return false;
      // The key text between the quotes, still escaped; p_ - 1 is the closing quote.
      const Key key{std::string_view(key_start, static_cast<std::size_t>(p_ - 1 - key_start)), escaped};
      skip_spaces();
      if (!at(':')) return false;
      ++p_;
      skip_spaces();
      const char* value_start = p_;
      // An escaped key and the empty key "" both leave top_key_ empty, so the members under them
      // are never offered to the sink.
      if (depth == 0) top_key_ = escaped ? std::string_view() : key.raw;
      // Only members of a top-level object are offered; the sink returns where the value ends, or
      // null to have it read here as usual.
      const char* checked = depth == 1 && members_ != nullptr && !escaped && !top_key_.empty()
                                ? members_->check_nested(top_key_, key.raw, p_, end_)
                                : nullptr;
      if (checked != nullptr) {
        p_ = checked;
      } else if (!value(depth + 1)) {
        return false;
      }
      // Each top-level member reaches the sink once, with its value's exact text, whether the sink
      // or this reader checked it.
      if (depth == 0 && members_ != nullptr) members_->member(key, Value(value_start, p_));
      skip_spaces();
      // After a comma the loop demands a key, so a trailing comma before '}' fails.
      if (at(',')) {
        ++p_;
        skip_spaces();
        continue;
      }
      if (!at('}')) return false;
      ++p_;
      return true;
    }
  }

  bool array(int depth) {
    if (depth == kMaxDepth) return false;
    ++p_;
    skip_spaces();
    if (at(']')) {
      ++p_;
      return true;
    }
    for (;;) {
      // After a comma a value is required, so "[1,]" fails here.
      if (!value(depth + 1)) return false;
      skip_spaces();
      if (at(',')) {
        ++p_;
        skip_spaces();
        continue;
      }
      if (!at(']')) return false;
      ++p_;
      return true;
    }
  }

  bool literal(std::string_view word) {
    // Compares the whole word, so a cut-off "tru" fails; a following letter, as in "truex", fails
    // at the caller, which expects a separator or the end.
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // p_ at the opening quote; on success past the closing one.
  bool string(bool& escaped) {
    // The byte scanner skips plain ASCII runs and stops only at a quote, a backslash, a control
    // byte or a non-ASCII byte.
    ++p_;
    for (;;) {
      p_ += scan::string_stop(p_, static_cast<std::size_t>(end_ - p_));
      // The line ended before any closing quote.
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        escaped = true;
        if (!escape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++p_;
      } else if (!utf8()) {
        return false;
      }
    }
  }

  bool escape() {
    if (end_ - p_ < 2) return false;
    switch (p_[1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        p_ += 2;
        return true;
      case 'u':
        break;
      default:
        return false;
    }
    if (end_ - p_ < 6) return false;
    const long unit = hex4(p_ + 2);
    if (unit < 0) return false;
    p_ += 6;
    if (unit >= 0xdc00 && unit <= 0xdfff) return false;  // a low surrogate alone
    if (unit < 0xd800 || unit > 0xdbff) return true;
    // A high surrogate must be followed at once by the escape of a low one.
    if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return false;
    const long low = hex4(p_ + 2);
    if (low < 0xdc00 || low > 0xdfff) return false;
    p_ += 6;
    return true;
  }

  // One multi-byte UTF-8 character, by the table of well-formed sequences.
  bool utf8() {
    const auto* s = reinterpret_cast<const unsigned char*>(p_);
    const std::size_t left = static_cast<std::size_t>(end_ - p_);
    // E0 needs a second byte from A0 up, which refuses overlong forms; ED stops at 9F, which
    // refuses surrogates; F4 stops at 8F, so nothing passes U+10FFFF. C0, C1 and F5 up fail at
    // once.
    const unsigned char c = s[0];
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xbf;  // range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
      n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
      n = 3;
      if (c == 0xe0) low = 0xa0;
      if (c == 0xed) high = 0x9f;  // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
      n = 4;
      if (c == 0xf0) low = 0x90;
      if (c == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    if (left < n || s[1] < low || s[1] > high) return false;
    for (std::size_t i = 2; i < n; ++i) {
      if (s[i] < 0x80 || s[i] > 0xbf) return false;
    }
    p_ += n;
    return true;
  }

  bool digits() {
    // At least one digit is required, so "-" or "1." alone fails.
    if (p_ == end_ || !is_digit(*p_)) return false;
    while (p_ != end_ && is_digit(*p_)) ++p_;
    return true;
  }

  bool number() {
    // JSON's grammar: an optional '-', then a lone '0' or digits not starting with 0, an optional
    // fraction and an optional exponent. In "01" the '1' is left for the caller, which fails it.
    const char* start = p_;
    if (at('-')) ++p_;
    if (at('0')) {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    if (at('.')) {
      ++p_;
      if (!digits()) return false;
    }
    std::int64_t exponent = 0;
    if (at('e') || at('E')) {
      ++p_;
      bool negative = false;
      if (at('+') || at('-')) negative = *p_++ == '-';
      const char* exponent_start = p_;
      if (!digits()) return false;
      // Saturated: beyond a billion the answer no longer changes.
      for (const char* d = exponent_start; d != p_; ++d) {
        // E.g. 1e99999999999 stops at one billion instead of overflowing.
        exponent = std::min<std::int64_t>(exponent * 10 + (*d - '0'), 1'000'000'000);
      }
      if (negative) exponent = -exponent;
    }
    return fits_a_double(std::string_view(start, static_cast<std::size_t>(p_ - start)), exponent);
  }

  // Whether the number's value is below the largest double once rounded.
  // Only a value of 309 digits before the point needs an exact look.
  static bool fits_a_double(std::string_view text, std::int64_t exponent) {
    const NumberParts parts = parts_of(text);
    // The power of ten of the first significant digit: "123.4e2" gives 2 + 2 = 4 and "0.005" gives
    // -3.
    std::int64_t magnitude;  // the value lies in [10^magnitude, 10^(magnitude+1))
    if (parts.integer != "0") {
      magnitude = static_cast<std::int64_t>(parts.integer.size()) - 1;
    } else {
      const std::size_t first = parts.fraction.find_first_not_of('0');
      // Any zero fits, even "-0.000e999".
      if (first == std::string_view::npos) return true;  // zero
      magnitude = -static_cast<std::int64_t>(first) - 1;
    }
    magnitude += exponent;
    if (magnitude < 308) return true;
    if (magnitude > 308) return false;
    // At that scale from_chars decides: 1.79e308 stays finite, while 1.8e308 is out of range and
    // fails.
    double v = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), v);
    return result.ec == std::errc() && std::isfinite(v);
  }

  const char* p_;
  const char* end_;
  // May be null; then no member is reported and no nested check runs.
  TopLevelMembers* members_;
  // The key of the top-level member being read; empty when escaped.
  std::string_view top_key_;
};

// Past the closing quote of the string that starts at `p` (its opening
// quote), in checked text that goes on at least to `end`.
const char* skip_string(const char* p, const char* end) {
  // Each backslash is jumped with the byte after it, so an escaped quote never ends the string.
  ++p;
  for (;;) {
    p += scan::quote_or_backslash(p, static_cast<std::size_t>(end - p));
    // Reads *p without comparing p to end; the checked text puts a closing quote before end.
    if (*p == '"') return p + 1;
    p += 2;  // an escape; the rest of a \u escape holds neither stop
  }
}

// Past the value that starts at `p`, in checked text that goes on at least
// to `end` and holds the value's whole container.
const char* skip_value(const char* p, const char* end) {
  switch (*p) {
    case '"':
      return skip_string(p, end);
    case '{':
    case '[': {
      // Counts both bracket kinds together and steps over whole strings, so brackets inside
      // strings are not counted.
      int depth = 0;
      for (;;) {
        const char c = *p;
        if (c == '"') {
          p = skip_string(p, end);
          continue;
        }
        ++p;
        if (c == '[' || c == '{') {
          ++depth;
        } else if (c == ']' || c == '}') {
          if (--depth == 0) return p;
        }
      }
    }
    case 't':
    case 'n':
      // "true" and "null" are four bytes, "false" five.
      return p + 4;
    case 'f':
      return p + 5;
    default:
      while (is_digit(*p) || *p == '-' || *p == '+' || *p == '.' || *p == 'e' || *p == 'E') ++p;
      return p;
  }
}

// Has no end bound; used only where checked text puts a non-space before the end, such as a
// container's close.
const char* skip_space(const char* p) {
  while (is_space(*p)) ++p;
  return p;
}

const char* skip_space(const char* p, const char* end) {
  while (p != end && is_space(*p)) ++p;
  return p;
}

std::optional<Value> read_line(std::string_view line, TopLevelMembers* members) {
  return Reader(line, members).line();
}

Kind Value::kind() const {
  // The first byte is enough in checked text; '-' and digits fall to number.
  switch (text_[0]) {
    case '"':
      return Kind::string;
    case '[':
      return Kind::array;
    case '{':
      return Kind::object;
    case 'n':
      return Kind::null;
    case 't':
    case 'f':
      return Kind::boolean;
    default:
      return Kind::number;
  }
}

// A new string holding the text between the quotes, with its escapes resolved.
std::string Value::string() const {
  std::string out;
  append_unescaped(out, string_raw());
  return out;
}

// Whole nonnegative texts that fit 64 bits become unsigned, and negative ones down to
// -9223372036854775808 become signed; anything else, e.g. "1.5", "1e2" or "18446744073709551616",
// becomes a double.
Number Value::number() const {
  const NumberParts parts = parts_of(text_);
  Number n;
  if (parts.integral) {
    if (auto magnitude = digits_value(parts.integer)) {
      if (!parts.negative) {
        n.form = Number::Form::unsigned_integer;
        n.unsigned_value = *magnitude;
        return n;
      }
      // That magnitude is one past the largest int64, so it is set directly instead of negated.
      constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
      if (*magnitude <= kMinMagnitude) {
        n.form = Number::Form::signed_integer;
        n.signed_value = *magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                     : -static_cast<std::int64_t>(*magnitude);
        return n;
      }
    }
  }
  n.form = Number::Form::floating;
  double v = 0;
  const auto result = std::from_chars(text_.data(), text_.data() + text_.size(), v);
  // The line was read, so the value is finite: out of range here means it
  // rounds to zero.
  if (result.ec == std::errc::result_out_of_range) v = parts.negative ? -0.0 : 0.0;
  n.floating_value = v;
  return n;
}

// Only texts read as integers count, so "3.0" and "1e2" give nothing though whole, as does every
// negative value but zero.
std::optional<std::uint64_t> Value::integer_at_most(std::uint64_t max) const {
  if (kind() != Kind::number) return std::nullopt;
  const Number n = number();
  if (n.form == Number::Form::unsigned_integer && n.unsigned_value <= max) return n.unsigned_value;
  if (n.form == Number::Form::signed_integer && n.signed_value == 0) return 0;  // "-0"
  return std::nullopt;
}

bool Key::is(std::string_view name) const {
  if (!escaped) return raw == name;
  return text() == name;
}

std::string Key::text() const {
  std::string out;
  append_unescaped(out, raw);
  return out;
}

Elements::Elements(Value array)
    : p_(skip_space(array.text().data() + 1)), end_(array.text().data() + array.text().size()) {
  // Starts past '[' and any spaces; an empty array is done at once.
  done_ = *p_ == ']';
}

bool Elements::next(Value& element) {
  if (done_) return false;
  const char* end = skip_value(p_, end_);
  element = Value(p_, end);
  p_ = skip_space(end);
  // Without a comma the next byte is ']', so the walk ends after this element.
  if (*p_ == ',') {
    p_ = skip_space(p_ + 1);
  } else {
    done_ = true;
  }
  return true;
}

// Walks the whole array, one pass over its text.
std::size_t Elements::count(Value array) {
  Elements elements(array);
  std::size_t n = 0;
  Value element;
  while (elements.next(element)) ++n;
  return n;
}

Members::Members(Value object)
    : p_(skip_space(object.text().data() + 1)), end_(object.text().data() + object.text().size()) {
  done_ = *p_ == '}';
}

bool Members::next_key(Key& key) {
  if (done_) return false;
  // A member's value was taken or resumed past; p_ is at ',' or '}', or at
  // the first key.
  p_ = skip_space(p_);
  if (*p_ == ',') p_ = skip_space(p_ + 1);
  if (*p_ == '}') {
    done_ = true;
    return false;
  }
  const char* key_end = skip_string(p_, end_);
  const std::string_view raw(p_ + 1, static_cast<std::size_t>(key_end - 1 - (p_ + 1)));
  // The key counts as escaped when it holds any backslash, the same test Reader uses.
  key = Key{raw, raw.find('\\') != std::string_view::npos};
  // Skips spaces, the colon and the spaces after it, leaving p_ at the value.
  p_ = skip_space(skip_space(key_end) + 1);  // past the colon
  return true;
}

Value Members::value() {
  const char* end = skip_value(p_, end_);
  Value v(p_, end);
  // Moving p_ to the value's end lets next_key find the separator.
  p_ = end;
  return v;
}

bool Members::next(Key& key, Value& value) {
  if (!next_key(key)) return false;
  value = this->value();
  return true;
}

void append_unescaped(std::string& out, std::string_view raw) {
  std::size_t i = 0;
  while (i < raw.size()) {
    const std::size_t slash = raw.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(raw.substr(i));
      return;
    }
    out.append(raw.substr(i, slash - i));
    const char c = raw[slash + 1];
    i = slash + 2;
    switch (c) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto code = static_cast<std::uint32_t>(hex4(raw.data() + i));
        i += 4;
        if (code >= 0xd800 && code <= 0xdbff) {
          const auto low = static_cast<std::uint32_t>(hex4(raw.data() + i + 2));
          i += 6;
          code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        }
        append_utf8(out, code);
        break;
      }
      default:  // '"', '\\', '/'
        out.push_back(c);
    }
  }
}

}  // namespace engine::json
