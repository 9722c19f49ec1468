#pragma once

// Small edits to a valid message that the fuzzer never sees whole: the
// message is made afresh by every process, the edits stay meaningful.
//
// An edit is four bytes: operation, position (two bytes, big-endian, taken
// modulo the current length + 1) and a value. Operations, by the first byte
// modulo 7: set a byte, xor a byte, insert a byte, erase 1 to 16 bytes,
// truncate, append a copy of up to 64 bytes from the position, and write
// four bytes of the value (to hit length fields). A trailing partial edit
// is ignored.

#include "mls/common/bytes.h"

namespace engine::fuzz {

mls::Bytes apply_edits(mls::Bytes message, mls::BytesView script);

}  // namespace engine::fuzz
