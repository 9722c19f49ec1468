#pragma once
// JSON text in the form the platform serialiser writes it: compact, every
// solidus as "\/", non-ASCII as its UTF-8 bytes. Readers of the Found apps list
// and the page expect exactly this form.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavorin::shell {

// A JSON string literal, quotes included; none when `text` is not valid UTF-8.
std::optional<std::string> serializerJsonString(std::string_view text);

// A JSON array of strings; none when an element is not valid UTF-8.
std::optional<std::string> serializerJsonArray(const std::vector<std::string>& elements);

// A JSON object with one string member; none when either text is not valid UTF-8.
std::optional<std::string> serializerJsonObject(std::string_view key, std::string_view value);

bool isValidUtf8(std::string_view bytes);

}  // namespace tavorin::shell
