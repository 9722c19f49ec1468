/*
 * Implements the non-template list codecs. Each writer wraps its elements in one length-prefixed
 * vector. Each reader clears its output and then lets codec::read_elements drive a per-element
 * callback, giving it a per-element charge and an item cap.
 */
#include "list_codec.h"

namespace mls::detail {

void write_u16_list(codec::Writer& w, const std::vector<std::uint16_t>& values) {
  w.vector([&](codec::Writer& body) {
    for (auto v : values) body.u16(v);
  });
}

bool read_u16_list(codec::Reader& r, std::vector<std::uint16_t>& values, std::size_t max_items) {
  // Clearing first means a failed read leaves only the elements decoded in this call, never stale
  // ones from an earlier call.
  values.clear();
  return codec::read_elements(r, sizeof(std::uint16_t), max_items, [&](codec::Reader& body) {
    std::uint16_t v = 0;
    if (!body.u16(v)) return false;
    values.push_back(v);
    return true;
  });
}

void write_leaf_list(codec::Writer& w, const std::vector<tree::LeafIndex>& values) {
  w.vector([&](codec::Writer& body) {
    for (auto v : values) body.u32(v.value);
  });
}

bool read_leaf_list(codec::Reader& r, std::vector<tree::LeafIndex>& values, std::size_t max_items) {
  values.clear();
  return codec::read_elements(r, sizeof(std::uint32_t), max_items, [&](codec::Reader& body) {
    std::uint32_t v = 0;
    if (!body.u32(v)) return false;
    values.emplace_back(v);
    return true;
  });
}

void write_opaque_list(codec::Writer& w, const std::vector<Bytes>& values) {
  w.vector([&](codec::Writer& body) {
    for (const auto& v : values) body.opaque(v);
  });
}

bool read_opaque_list(codec::Reader& r, std::vector<Bytes>& values, std::size_t max_items) {
  values.clear();
  // The charge per element is the in-memory size of a Bytes object, as read_list does with
  // sizeof(T), not its size on the wire.
  return codec::read_elements(r, sizeof(Bytes), max_items, [&](codec::Reader& body) {
    Bytes v;
    if (!body.opaque(v)) return false;
    values.push_back(std::move(v));
    return true;
  });
}

}  // namespace mls::detail
