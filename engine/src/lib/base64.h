#pragma once

// RFC 4648 base64, standard alphabet, "=" padding. Decoding is strict: the
// padding must be present and canonical, the spare bits of the last
// character zero, and no other character (whitespace included) is accepted.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "mls/common/bytes.h"
#include "mls/common/secret.h"

namespace engine {

std::string base64_encode(mls::BytesView data);
// Appends the text of `data` to `out`, without a temporary.
void append_base64(std::string& out, mls::BytesView data);
// The size of the text of `bytes` bytes, and that text written at `out`,
// which has room for it.
std::size_t base64_size(std::size_t bytes);
void write_base64(char* out, mls::BytesView data);
std::optional<mls::Bytes> base64_decode(std::string_view text);

// Whether base64_decode would accept the text.
bool base64_valid(std::string_view text);
// Decodes a text that base64_valid accepts; anything else is a caller's bug.
void base64_decode_valid(std::string_view text, mls::Secret& out);
// The decoder of texts that the scan checked, as the store takes it.
std::size_t base64_decoded_size(std::string_view valid_text);
void base64_decode_valid_to(std::string_view valid_text, std::uint8_t* out);

// How many bytes at the start of `text` are characters of the alphabet
// ("=" is not one), so that a scanner can find the end of a run of base64
// and check it in the same pass.
std::size_t base64_alphabet_run(std::string_view text);
// Whether a text made of a run of alphabet characters and then `padding`
// "=" characters is valid base64; `run` must be the alphabet part.
bool base64_valid_run(std::string_view run, std::size_t padding);

}  // namespace engine
