#pragma once

// RFC 4648 base64, standard alphabet, "=" padding. Decoding is strict: the
// padding must be present and canonical, the spare bits of the last
// character zero, and no other character (whitespace included) is accepted.

#include <optional>
#include <string>
#include <string_view>

#include "mls/common/bytes.h"

namespace engine {

std::string base64_encode(mls::BytesView data);
std::optional<mls::Bytes> base64_decode(std::string_view text);

}  // namespace engine
