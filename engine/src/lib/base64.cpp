#include "engine/src/lib/base64.h"

#include <array>
#include <cstdint>

#include "engine/src/lib/byte_scan.h"

namespace engine {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xff;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr auto kDecode = make_decode_table();

std::size_t encoded_size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

void encode_to(char* out, mls::BytesView data) {
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = kAlphabet[(v >> 6) & 63];
    *out++ = kAlphabet[v & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    if (rest == 2) v |= std::uint32_t{data[i + 1]} << 8;
    *out++ = kAlphabet[(v >> 18) & 63];
    *out++ = kAlphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
}

std::size_t padding_of(std::string_view text) {
  if (text.empty() || text.back() != '=') return 0;
  return text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
}

std::size_t decoded_size(std::string_view text) { return text.size() / 4 * 3 - padding_of(text); }

// Decodes a text known to be valid into `out`, which has decoded_size bytes.
void decode_to(std::uint8_t* out, std::string_view text) {
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t pad = padding_of(text);
  const std::size_t full = text.size() - (pad ? 4 : 0);
  for (std::size_t i = 0; i < full; i += 4) {
    const std::uint32_t v = (std::uint32_t{kDecode[in[i]]} << 18) | (std::uint32_t{kDecode[in[i + 1]]} << 12) |
                            (std::uint32_t{kDecode[in[i + 2]]} << 6) | kDecode[in[i + 3]];
    *out++ = static_cast<std::uint8_t>(v >> 16);
    *out++ = static_cast<std::uint8_t>(v >> 8);
    *out++ = static_cast<std::uint8_t>(v);
  }
  if (pad) {
    const unsigned char* q = in + full;
    const std::uint8_t a = kDecode[q[0]], b = kDecode[q[1]];
    *out++ = static_cast<std::uint8_t>((a << 2) | (b >> 4));
    if (pad == 1) *out++ = static_cast<std::uint8_t>((b << 4) | (kDecode[q[2]] >> 2));
  }
}

}  // namespace

std::string base64_encode(mls::BytesView data) {
  std::string out;
  append_base64(out, data);
  return out;
}

void append_base64(std::string& out, mls::BytesView data) {
  const std::size_t at = out.size();
  out.resize(at + encoded_size(data.size()));
  encode_to(out.data() + at, data);
}

std::size_t base64_alphabet_run(std::string_view text) {
  return scan::not_base64_alphabet(text.data(), text.size());
}

bool base64_valid_run(std::string_view run, std::size_t padding) {
  if (padding > 2 || (run.size() + padding) % 4 != 0) return false;
  if (padding == 0) return true;
  const std::uint8_t last = kDecode[static_cast<unsigned char>(run.back())];
  // The spare bits of the last character carry no data and must be zero.
  return (last & (padding == 2 ? 0x0f : 0x03)) == 0;
}

bool base64_valid(std::string_view text) {
  const std::size_t run = base64_alphabet_run(text);
  const std::string_view rest = text.substr(run);
  if (rest.size() > 2 || rest.find_first_not_of('=') != std::string_view::npos) return false;
  return base64_valid_run(text.substr(0, run), rest.size());
}

void base64_decode_valid(std::string_view text, mls::Secret& out) {
  out = mls::Secret(decoded_size(text));
  decode_to(out.data(), text);
}

std::optional<mls::Bytes> base64_decode(std::string_view text) {
  if (!base64_valid(text)) return std::nullopt;
  mls::Bytes out(decoded_size(text));
  decode_to(out.data(), text);
  return out;
}

}  // namespace engine
