/*
 * Encodes extensions as a 16-bit type plus opaque data, and lists of them capped at
 * kMaxExtensions.
 */
#include "mls/messages/extension.h"

#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const Extension& ext) {
  w.u16(ext.extension_type);
  w.opaque(ext.extension_data);
}

bool read(codec::Reader& r, Extension& ext) {
  return r.u16(ext.extension_type) && r.opaque(ext.extension_data);
}

void write(codec::Writer& w, const Extensions& exts) { detail::write_list(w, exts); }

bool read(codec::Reader& r, Extensions& exts) { return detail::read_list(r, exts, kMaxExtensions); }

// Returns the first match or nullptr; repeats are not refused here.
const Extension* find_extension(const Extensions& exts, std::uint16_t type) {
  for (const auto& ext : exts) {
    if (ext.extension_type == type) return &ext;
  }
  return nullptr;
}

}  // namespace mls
