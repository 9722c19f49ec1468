#pragma once

// Inputs of the known attack families, at a size of the caller's choosing:
// the benchmark builds them as large as a request line allows, the tests
// small. Everything is made as its sender would make it, so what the engine
// refuses it refuses for the input's own fault.

#include <cstddef>
#include <string>
#include <vector>

#include "fuzz/support/fixture.h"
#include "mls/messages/commit.h"
#include "mls/messages/key_package.h"
#include "mls/messages/leaf_node.h"

namespace engine::fuzz {

mls::Capabilities basic_capabilities();
// `count` extension types from 0x0100 on.
std::vector<std::uint16_t> extension_types(std::size_t count);

// A KeyPackage leaf with fresh keys, with a signature of zeros unless `sign`.
mls::LeafNode key_package_leaf(const mls::Capabilities& caps, const std::string& identity, bool sign);

// A KeyPackage carrying `extensions` extensions of `data_size` bytes each,
// the first `listed` of their types listed in its leaf's capabilities, and
// signatures of zeros.
mls::KeyPackage list_heavy_key_package(std::size_t extensions, std::size_t data_size, std::size_t listed);

// A commit by the fixture's alice, signed and encrypted with her keys for
// the fixture's epoch, as base64 of its MLSMessage; its confirmation tag is
// zeros.
std::string alice_commit(const GroupFixture& fixture, mls::Commit commit);

// A PublicMessage commit for `group_id` whose path lists `ciphertexts`
// empty ciphertexts, written as far as that list; the rest is missing.
mls::Bytes public_commit_with_path(const std::string& group_id, std::size_t ciphertexts);

// `count` leaves with distinct keys, the first with the forger's signature
// key; each validly signed, except the last unless `sign_last`.
std::vector<mls::LeafNode> forged_leaves(std::size_t count, const mls::Capabilities& caps, bool sign_last);

// The forged joiner's state: its credential, signer and last-resort
// KeyPackage, which anyone may address a Welcome to (forge.h).
Json forged_joiner_state();
// A Welcome to the forged joiner, as base64 of its MLSMessage, for the group
// "hostile" whose tree holds `leaves` and then the joiner's own leaf, every
// parent blank, its context carrying `context_extensions`.
std::string forged_welcome(std::vector<mls::LeafNode> leaves, mls::Extensions context_extensions);

}  // namespace engine::fuzz
