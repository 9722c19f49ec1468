#pragma once

// The "storage" of a state: an array of [key, value] pairs of base64 texts.
// It is nearly all of a large state, so it is read in one pass that finds
// each text's end and checks its base64 at once, and each value is kept as
// its text in the line, to be decoded only if the request reads it.

#include <optional>

#include "mls/common/store.h"

namespace engine {

struct ScannedStorage {
  mls::Store records;
  // Whether every key and value was valid base64; records that were not
  // are left out.
  bool all_base64 = true;
  const char* end = nullptr;  // past the storage value
};

// `value` is where the storage value starts, in a line that the JSON reader
// accepted, which goes on at least to `bound`. Nothing when the value is not
// an array whose every element is an array of exactly two strings.
std::optional<ScannedStorage> scan_storage(const char* value, const char* bound);

// The same for text the JSON reader has not checked yet, so that the
// storage's texts are read once, not once by the reader and once here. Takes
// only the plain form: every key and value a string of base64 without
// escapes; anything else gives nothing, for the reader to check the value
// and scan_storage() to read it. What it takes obeys the reading rules.
// `end` is the end of the line.
std::optional<ScannedStorage> scan_plain_storage(const char* value, const char* end);

// A storage value scanned while the line was read, and where it starts.
struct PrescannedStorage {
  const char* at = nullptr;
  ScannedStorage storage;
};

}  // namespace engine
