#include "src/lib/roster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "mls/group/reasons.h"
#include "src/lib/base64.h"
#include "src/lib/errors.h"
#include "src/lib/json_writer.h"

namespace engine {

namespace {

constexpr std::string_view kIdentityOpen = "{\"identity\":";
constexpr std::string_view kKeyOpen = ",\"signature_key\":";

// Entry texts, each {"identity":...,"signature_key":...}, side by side in
// one buffer and sorted bytewise. Every text starts with the same 12 bytes,
// so a comparison starts after them, with the next 16 bytes as two numbers
// that compare like the bytes, then the rest.
class EntryTexts {
 public:
  explicit EntryTexts(std::size_t count) {
    buffer_.reserve(count * 110);
    spans_.reserve(count);
  }

  std::string& open() {
    start_ = buffer_.size();
    return buffer_;
  }
  void close() {
    const std::size_t size = buffer_.size() - start_;
    spans_.push_back(
        Span{word_at(start_ + kIdentityOpen.size()), word_at(start_ + kIdentityOpen.size() + 8), start_, size});
  }

  std::size_t size() const { return spans_.size(); }

  void sort() {
    // Members in tree order are often in roster order already (added from
    // a sorted list); checking costs one pass that stops at the first
    // entry out of order.
    if (std::is_sorted(spans_.begin(), spans_.end(), [this](const Span& a, const Span& b) { return less(a, b); })) {
      return;
    }
    std::vector<Span> scratch(spans_.size());
    sort_by_buckets(spans_.data(), spans_.data() + spans_.size(), scratch.data());
  }

  bool operator==(const EntryTexts& other) const {
    if (spans_.size() != other.spans_.size()) return false;
    for (std::size_t i = 0; i < spans_.size(); ++i) {
      if (text(spans_[i]) != other.text(other.spans_[i])) return false;
    }
    return true;
  }

  std::string array() const {
    std::string out;
    out.reserve(buffer_.size() + spans_.size() + 2);
    out.push_back('[');
    for (std::size_t i = 0; i < spans_.size(); ++i) {
      if (i > 0) out.push_back(',');
      out += text(spans_[i]);
    }
    out.push_back(']');
    return out;
  }

 private:
  struct Span {
    std::uint64_t first, second;  // bytes 12 to 27 of the text, big-endian
    std::size_t offset, size;
  };
  static constexpr std::size_t kCompared = kIdentityOpen.size() + 16;
  // Below this many entries a comparison sort is quicker than counting.
  static constexpr std::size_t kRadixFrom = 64;

  static unsigned byte_of(const Span& span, unsigned index) {
    const std::uint64_t word = index < 8 ? span.first : span.second;
    return static_cast<unsigned>(word >> (8 * (7 - index % 8))) & 0xffu;
  }

  bool less(const Span& a, const Span& b) const {
    if (a.first != b.first) return a.first < b.first;
    if (a.second != b.second) return a.second < b.second;
    return rest(a) < rest(b);
  }

  // Sorts entries by splitting them into buckets by the first compared byte
  // in which they differ (through `scratch`, as large as the range), each
  // bucket sorted the same way. Bytes that all share, as the prefix that
  // identities share, cost one pass for all of them. Sorting a thousand
  // entries by comparisons mispredicts a branch in most of its ~10,000
  // comparisons; small buckets are still sorted so.
  void sort_by_buckets(Span* begin, Span* end, Span* scratch) const {
    const auto size = static_cast<std::size_t>(end - begin);
    std::uint64_t first_differs = 0, second_differs = 0;
    for (const Span* span = begin; span != end; ++span) {
      first_differs |= span->first ^ begin->first;
      second_differs |= span->second ^ begin->second;
    }
    const unsigned byte = first_differs != 0    ? static_cast<unsigned>(std::countl_zero(first_differs)) / 8
                          : second_differs != 0 ? 8 + static_cast<unsigned>(std::countl_zero(second_differs)) / 8
                                                : 16;
    if (size < kRadixFrom || byte == 16) {
      std::sort(begin, end, [this](const Span& a, const Span& b) { return less(a, b); });
      return;
    }
    std::array<std::uint32_t, 257> starts{};  // [b + 1]: entries with byte b, then where bucket b starts
    for (const Span* span = begin; span != end; ++span) ++starts[byte_of(*span, byte) + 1];
    for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
    std::array<std::uint32_t, 256> next{};
    std::copy(starts.begin(), starts.end() - 1, next.begin());
    for (const Span* span = begin; span != end; ++span) scratch[next[byte_of(*span, byte)]++] = *span;
    std::copy(scratch, scratch + (end - begin), begin);
    for (std::size_t b = 0; b < 256; ++b) {
      if (starts[b + 1] - starts[b] > 1) sort_by_buckets(begin + starts[b], begin + starts[b + 1], scratch);
    }
  }

  // Eight bytes as a number that orders like them; zeros past the end.
  std::uint64_t word_at(std::size_t at) const {
    if (at + 8 <= buffer_.size()) {  // always, for the texts written here
      std::uint64_t v = 0;
      std::memcpy(&v, buffer_.data() + at, 8);
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
      return v;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      const std::size_t k = at + i;
      v = (v << 8) | (k < buffer_.size() ? static_cast<unsigned char>(buffer_[k]) : 0u);
    }
    return v;
  }
  std::string_view text(const Span& span) const { return std::string_view(buffer_).substr(span.offset, span.size); }
  // Every text is longer than the compared part: the shortest, with empty
  // strings, is {"identity":"","signature_key":""}.
  std::string_view rest(const Span& span) const { return text(span).substr(kCompared); }

  std::string buffer_;
  std::vector<Span> spans_;
  std::size_t start_ = 0;
};

char* put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Each member's entry. Base64 needs no escaping, so the text's size is
// known first and it is written in place.
Outcome<EntryTexts> entry_texts(const std::vector<mls::MemberView>& members) {
  EntryTexts texts(members.size());
  for (const auto& member : members) {
    auto identity = mls::basic_identity(member);
    if (!identity.ok()) return rejected();
    const std::size_t identity_size = base64_size(identity->size());
    const std::size_t key_size = base64_size(member.signature_key.size());
    std::string& text = texts.open();
    const std::size_t start = text.size();
    text.resize(start + kIdentityOpen.size() + kKeyOpen.size() + identity_size + key_size + 5);
    char* at = put(text.data() + start, kIdentityOpen);
    *at++ = '"';
    write_base64(at, *identity);
    at = put(at + identity_size, "\"");
    at = put(at, kKeyOpen);
    *at++ = '"';
    write_base64(at, member.signature_key);
    put(at + key_size, "\"}");
    texts.close();
  }
  texts.sort();
  return texts;
}

// Adds the compact text an approved value would have if it can equal a
// Roster entry at all: an object of exactly the two keys with string
// values. Gives false for any other value, which equals no entry. Equal
// texts are equal values: the writer's escaping is one-to-one.
bool add_comparable(EntryTexts& texts, json::Value value) {
  if (!value.is_object()) return false;
  std::optional<json::Value> identity, signature_key;
  json::Members members(value);
  json::Key key;
  json::Value member;
  while (members.next(key, member)) {
    if (key.is("identity")) {
      identity = member;
    } else if (key.is("signature_key")) {
      signature_key = member;
    } else {
      return false;
    }
  }
  if (!identity || !signature_key || !identity->is_string() || !signature_key->is_string()) return false;
  std::string& text = texts.open();
  text += kIdentityOpen;
  json::append_string(text, identity->string());
  text += kKeyOpen;
  json::append_string(text, signature_key->string());
  text.push_back('}');
  texts.close();
  return true;
}

}  // namespace

Outcome<std::string> roster(const std::vector<mls::MemberView>& members) {
  auto texts = entry_texts(members);
  if (!texts.ok()) return texts.error();
  return texts->array();
}

Outcome<std::string> approved_roster(const std::vector<mls::MemberView>& members, const Request& request) {
  const auto approved = request.member("approved_members");
  if (!approved || !approved->is_array()) return Failure::approved_roster_required;
  auto actual = entry_texts(members);
  if (!actual.ok()) return actual.error();
  EntryTexts wanted(actual->size());
  json::Elements elements(*approved);
  json::Value element;
  while (elements.next(element)) {
    if (wanted.size() == actual->size() || !add_comparable(wanted, element)) return Failure::membership_differs;
  }
  wanted.sort();
  if (!(wanted == *actual)) return Failure::membership_differs;
  return actual->array();
}

const mls::MemberView* member_by_identity(const std::vector<mls::MemberView>& members, mls::BytesView identity) {
  for (const auto& member : members) {
    auto found = mls::basic_identity(member);
    if (found.ok() && mls::equal(*found, identity)) return &member;
  }
  return nullptr;
}

Outcome<std::string> members_of(const mls::group::Group& group) { return roster(mls::group::list_member_views(group)); }
Outcome<std::string> members_of(const mls::group::MessageGroup& group) {
  return roster(mls::group::list_member_views(group));
}

Outcome<std::string_view> members_of(const mls::group::MessageGroup& group, TreeMemo* memo, std::string& built) {
  if (memo != nullptr) {
    if (const std::string* remembered = memo->roster_of(group)) return std::string_view(*remembered);
  }
  auto listed = members_of(group);
  if (!listed.ok()) return listed.error();
  if (memo != nullptr) {
    if (const std::string* kept = memo->remember_roster(group, std::move(*listed))) return std::string_view(*kept);
  }
  built = std::move(*listed);
  return std::string_view(built);
}

}  // namespace engine
