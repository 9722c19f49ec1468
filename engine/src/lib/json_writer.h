#pragma once

// The engine's JSON writing rules: compact, object members in byte order of
// their keys, and in strings only the escapes RFC 8259 requires (quotation
// mark, backslash, control bytes; the short forms where they exist).
// Replies are written as text straight away; no tree is built.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mls/common/bytes.h"

namespace engine::json {

// Escapes only what RFC 8259 requires and copies every other byte as it
// is: bytes of 0x80 and up are not checked nor replaced, so `text` must be
// UTF-8 already. Every caller passes either fixed ASCII text or a string the
// reader accepted, which is strict UTF-8.
void append_string(std::string& out, std::string_view text);
void append_unsigned(std::string& out, std::uint64_t value);

// Room in `out` for `capacity` bytes. A reply holds the new state and
// decrypted messages, so when the text has to move to a larger buffer the
// one it leaves is wiped rather than handed back to the allocator as it is.
void reserve_wiping(std::string& out, std::size_t capacity);

// An object's members, given in any order and written in byte order of
// their keys. Each value is held as its finished text.
class ObjectText {
 public:
  ObjectText& string(std::string_view key, std::string_view value);
  ObjectText& base64(std::string_view key, mls::BytesView value);
  ObjectText& unsigned_number(std::string_view key, std::uint64_t value);
  // A value already written by these rules.
  ObjectText& written(std::string_view key, std::string value_text);
  // The same, not copied: the text must outlive append_to().
  ObjectText& written_view(std::string_view key, std::string_view value_text);

  void append_to(std::string& out) const;
  std::string text() const;
  // At least the length append_to() writes.
  std::size_t size_bound() const;

 private:
  struct Member {
    std::string key;
    std::string owned;
    std::string_view kept;  // used instead of `owned` when `is_kept`
    bool is_kept = false;
    std::string_view text() const { return is_kept ? kept : std::string_view(owned); }
  };
  std::vector<Member> members_;
};

}  // namespace engine::json
