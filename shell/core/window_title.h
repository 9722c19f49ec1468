#pragma once
// The window title, built from the bundle's version value.

#include <string>
#include <variant>

namespace tavorin::shell {

// A value read from the bundle's information dictionary: missing, a text, or a
// value of some other kind (a number, a list, ...).
struct InfoValueMissing {};
struct InfoValueNotText {};
using InfoValue = std::variant<InfoValueMissing, std::string, InfoValueNotText>;

inline constexpr const char* versionInfoKey = "CFBundleShortVersionString";

// "Tavorin <version> · Einrichtung" for a non-empty text, taken unchanged;
// "Tavorin einrichten" otherwise.
std::string windowTitle(const InfoValue& version);

}  // namespace tavorin::shell
