/*
 * Applies the edit script four bytes at a time, in order, so each edit sees the message as the
 * earlier ones left it. Positions wrap modulo the current length plus one, so every edit stays in
 * range, even on an empty message.
 */
#include "fuzz/support/edits.h"

#include <algorithm>

namespace engine::fuzz {

mls::Bytes apply_edits(mls::Bytes m, mls::BytesView script) {
  for (std::size_t i = 0; i + 4 <= script.size(); i += 4) {
    const std::uint8_t op = script[i] % 7;
    // The position can equal the length, where only insert and truncate act. For example, position
    // bytes 0x01 0x02 give 258, and on a 3-byte message 258 % 4 = 2.
    const std::size_t at = ((std::size_t{script[i + 1]} << 8) | script[i + 2]) % (m.size() + 1);
    const std::uint8_t value = script[i + 3];
    const bool inside = at < m.size();
    switch (op) {
      case 0:
        if (inside) m[at] = value;
        break;
      case 1:
        if (inside) m[at] ^= value;
        break;
      case 2:
        m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), value);
        break;
      case 3: {
        const std::size_t n = std::min<std::size_t>(value % 16 + 1, m.size() - at);
        m.erase(m.begin() + static_cast<std::ptrdiff_t>(at), m.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      case 4:
        m.resize(at);
        break;
      case 5: {
        const std::size_t n = std::min<std::size_t>(value % 64 + 1, m.size() - at);
        // The run is copied out first because inserting a range of m into m itself could
        // invalidate the iterators it is read through.
        const mls::Bytes run(m.begin() + static_cast<std::ptrdiff_t>(at),
                             m.begin() + static_cast<std::ptrdiff_t>(at + n));
        m.insert(m.end(), run.begin(), run.end());
        break;
      }
      default:
        for (std::size_t k = 0; k < 4 && at + k < m.size(); ++k) m[at + k] = value;
        break;
    }
  }
  return m;
}

}  // namespace engine::fuzz
