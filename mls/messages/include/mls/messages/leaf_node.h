#pragma once

#include <cstdint>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/messages/credential.h"
#include "mls/messages/extension.h"
#include "mls/tree/tree_math.h"

namespace mls {

// Lists of supported values (RFC 9420 section 7.2). They are plain uint16
// values, not enumerations: peers may list values (GREASE among them) that
// this implementation does not know.
struct Capabilities {
  std::vector<std::uint16_t> versions;
  std::vector<std::uint16_t> cipher_suites;
  std::vector<std::uint16_t> extensions;
  std::vector<std::uint16_t> proposals;
  std::vector<std::uint16_t> credentials;
  bool operator==(const Capabilities&) const = default;
};

struct Lifetime {
  std::uint64_t not_before = 0;
  std::uint64_t not_after = 0;
  bool operator==(const Lifetime&) const = default;
};

enum class LeafNodeSource : std::uint8_t { key_package = 1, update = 2, commit = 3 };

// LeafNode (RFC 9420 section 7.2). `lifetime` is on the wire only for the
// key_package source and `parent_hash` only for the commit source; decoding
// leaves the other one at its default.
struct LeafNode {
  Bytes encryption_key;
  Bytes signature_key;
  Credential credential;
  Capabilities capabilities;
  LeafNodeSource leaf_node_source = LeafNodeSource::key_package;
  Lifetime lifetime;
  Bytes parent_hash;
  Extensions extensions;
  Bytes signature;
  bool operator==(const LeafNode&) const = default;
};

void write(codec::Writer& w, const Capabilities& caps);
bool read(codec::Reader& r, Capabilities& caps);
void write(codec::Writer& w, const Lifetime& lifetime);
bool read(codec::Reader& r, Lifetime& lifetime);
void write(codec::Writer& w, const LeafNode& leaf);
bool read(codec::Reader& r, LeafNode& leaf);
Bytes encode(const LeafNode& leaf);
Result<LeafNode> decode_leaf_node(BytesView data);

// LeafNodeTBS, the content signed as "LeafNodeTBS". `group_id` and
// `leaf_index` are part of it for the update and commit sources only and are
// ignored for key_package.
Bytes leaf_node_tbs(const LeafNode& leaf, BytesView group_id, tree::LeafIndex leaf_index);

}  // namespace mls
