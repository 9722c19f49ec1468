/*
 * Builds the inputs that hostile.h declares out of real MLS structures. These are leaves and key
 * packages with fresh keys and either true or zero-filled signatures, a commit encrypted with
 * alice's epoch secrets, a PublicMessage commit written by hand and cut short after its ciphertext
 * list, and Welcomes addressed to the fixed joiner of forge.h. Every leaf comes from
 * key_package_leaf, which basic_capabilities and extension_types feed. forged_leaves,
 * forged_joiner_state and forged_welcome draw on forge_keys, so their output fits the joiner's
 * store from forge_join_store. Each step that cannot fail on well-formed data goes through
 * require, which stops the run instead of returning an error.
 */
#include "fuzz/support/hostile.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "fuzz/support/check.h"
#include "fuzz/support/forge.h"
#include "src/lib/base64.h"
#include "src/lib/private_state.h"
#include "tests/reference_json.h"
#include "mls/crypto/suite.h"
#include "mls/framing/content_auth.h"
#include "mls/framing/private_protection.h"
#include "mls/group/group.h"
#include "mls/group/testing/group_internals.h"
#include "mls/messages/mls_message.h"
#include "mls/messages/well_known_extensions.h"

namespace engine::fuzz {

namespace {

// Copies out of the returned buffer so the caller holds plain Bytes; a failed random draw stops
// the run instead of giving short data.
mls::Bytes random_bytes(std::size_t n) {
  auto bytes = mls::crypto::random_bytes(n);
  require(bytes.ok(), "random bytes");
  const mls::BytesView view = bytes->view();
  return mls::Bytes(view.begin(), view.end());
}

// Signs under the "LeafNodeTBS" label, passing no group id and leaf index zero, the form used here
// for leaves whose source is a key package.
mls::Bytes sign_leaf(const mls::LeafNode& leaf, mls::BytesView private_key) {
  auto signature =
      mls::crypto::sign_with_label(private_key, "LeafNodeTBS", mls::leaf_node_tbs(leaf, {}, mls::tree::LeafIndex{}));
  require(signature.ok(), "leaf signed");
  return std::move(*signature);
}

}  // namespace

mls::Capabilities basic_capabilities() {
  mls::Capabilities caps;
  caps.versions = {mls::kProtocolVersionMls10};
  caps.cipher_suites = {mls::crypto::kCipherSuite};
  caps.credentials = {static_cast<std::uint16_t>(mls::CredentialType::basic)};
  return caps;
}

// Types run on from 0x0100, so a count of 3 gives 0x0100, 0x0101 and 0x0102.
std::vector<std::uint16_t> extension_types(std::size_t count) {
  std::vector<std::uint16_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint16_t>(0x0100 + i);
  return out;
}

mls::LeafNode key_package_leaf(const mls::Capabilities& caps, const std::string& identity, bool sign) {
  auto keys = mls::crypto::generate_signature_key_pair();
  require(keys.ok(), "signature keys");
  mls::LeafNode leaf;
  // The encryption key is random bytes of KEM public-key size, not a generated KEM key pair.
  leaf.encryption_key = random_bytes(mls::crypto::kKemPublicSize);
  leaf.signature_key = keys->public_key;
  leaf.credential = mls::Credential::basic(mls::to_bytes(identity));
  leaf.capabilities = caps;
  leaf.leaf_node_source = mls::LeafNodeSource::key_package;
  // A lifetime from 0 to the largest uint64, so no clock reading falls outside it.
  leaf.lifetime = mls::Lifetime{0, std::numeric_limits<std::uint64_t>::max()};
  // Signing comes last, over every field set above; a field changed after this line no longer
  // matches the signature.
  leaf.signature = sign ? sign_leaf(leaf, keys->private_key.view()) : mls::Bytes(mls::crypto::kSignatureSize, 0);
  return leaf;
}

mls::KeyPackage list_heavy_key_package(std::size_t extensions, std::size_t data_size, std::size_t listed) {
  mls::Capabilities caps = basic_capabilities();
  caps.extensions = extension_types(listed);
  mls::KeyPackage kp;
  kp.init_key = random_bytes(mls::crypto::kKemPublicSize);
  kp.leaf_node = key_package_leaf(caps, "kp", false);
  // With extensions 4 and listed 2, the package carries types 0x0100 to 0x0103, and its leaf lists
  // only 0x0100 and 0x0101.
  for (std::uint16_t type : extension_types(extensions)) {
    kp.extensions.push_back(mls::Extension{type, mls::Bytes(data_size, 0x5a)});
  }
  kp.signature = mls::Bytes(mls::crypto::kSignatureSize, 0);
  return kp;
}

std::string alice_commit(const GroupFixture& fixture, mls::Commit commit) {
  mls::Store store = store_of(fixture.alice.state);
  auto loaded = mls::group::load_group(store, mls::to_bytes(fixture.group_id));
  require(loaded.ok() && loaded->has_value(), "alice's group loads");
  mls::group::Group& a = **loaded;
  namespace internals = mls::group::testing;
  const mls::GroupContext& context = internals::context(a);
  const PrivateState alice = private_state_of(fixture.alice.state);
  mls::FramedContent content;
  content.group_id = context.group_id;
  content.epoch = context.epoch;
  content.sender = mls::Sender::member(internals::own_leaf(a));
  content.content = std::move(commit);
  auto signed_content = mls::framing::sign_content(mls::WireFormat::mls_private_message, std::move(content), context,
                                                   alice.signer.private_key.view());
  require(signed_content.ok(), "commit signed");
  // The tag is set after signing and before protection; it is zeros of hash size instead of one
  // derived from the epoch.
  signed_content->auth.confirmation_tag = mls::Bytes(mls::crypto::kHashSize, 0);
  auto sealed = mls::framing::protect_private(*signed_content, internals::secret_tree(a),
                                              internals::sender_data_secret(a), 0);
  require(sealed.ok(), "commit protected");
  return base64_encode(mls::encode(mls::MLSMessage{mls::kProtocolVersionMls10, std::move(*sealed)}));
}

// Writes the fields in wire order: version, wire format, group id, epoch 1, member sender at leaf
// 0, empty authenticated data, commit type, an empty proposal list and a path flag. Then come the
// leaf and one path node with a constant key and `ciphertexts` entries of two zero bytes each.
// Nothing follows that list, so no signature or tag is present.
mls::Bytes public_commit_with_path(const std::string& group_id, std::size_t ciphertexts) {
  mls::codec::Writer w;
  w.u16(mls::kProtocolVersionMls10);
  w.u16(static_cast<std::uint16_t>(mls::WireFormat::mls_public_message));
  w.opaque(mls::to_bytes(group_id));
  w.u64(1);
  w.u8(1);  // sender: member
  w.u32(0);
  w.opaque({});  // authenticated data
  w.u8(static_cast<std::uint8_t>(mls::ContentType::commit));
  w.vector([](mls::codec::Writer&) {});  // no proposals
  w.u8(1);                               // a path
  write(w, key_package_leaf(basic_capabilities(), "x", false));
  w.vector([&](mls::codec::Writer& nodes) {
    nodes.opaque(mls::Bytes(mls::crypto::kKemPublicSize, 1));
    nodes.vector([&](mls::codec::Writer& list) {
      for (std::size_t i = 0; i < ciphertexts; ++i) {
        list.u8(0);
        list.u8(0);
      }
    });
  });
  return w.take();
}

std::vector<mls::LeafNode> forged_leaves(std::size_t count, const mls::Capabilities& caps, bool sign_last) {
  std::vector<mls::LeafNode> leaves(count);
  // hardware_concurrency may report 0, and the max keeps at least one worker; the min caps the
  // count at 16.
  const unsigned threads = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      // Each worker takes every threads-th index from its own start, so no two write the same
      // element and the vector needs no lock.
      for (std::size_t i = t; i < count; i += threads) {
        leaves[i] = key_package_leaf(caps, "m" + std::to_string(i), sign_last || i + 1 < count);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // Leaf 0 is re-keyed to the forger after the workers finish. With count 1 and sign_last false,
  // the single leaf starts unsigned but ends signed by the forger.
  if (count > 0) {
    const auto& forger = forge_keys().forger;
    leaves[0].signature_key = forger.public_key;
    leaves[0].signature = sign_leaf(leaves[0], forger.private_key.view());
  }
  return leaves;
}

// Fills a PrivateState with the joiner's credential and signer and writes it out with
// forge_join_store's records. It then reads the line back through the reference parser to get the
// Json form.
Json forged_joiner_state() {
  const ForgeKeys& keys = forge_keys();
  PrivateState state;
  state.credential.content = mls::to_bytes("joiner");
  state.credential.signature_key = keys.joiner.public_key;
  state.signer.private_key = keys.joiner.private_key.clone();
  state.signer.public_key = keys.joiner.public_key;
  std::string text;
  append_state(text, state, forge_join_store());
  auto parsed = reference::parse_line(text);
  require(parsed.has_value(), "the forged joiner's state reads back");
  return std::move(*parsed);
}

std::string forged_welcome(std::vector<mls::LeafNode> leaves, mls::Extensions context_extensions) {
  leaves.push_back(forge_keys().key_package.leaf_node);
  mls::RatchetTree nodes;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    // Leaves go at even node positions with a blank parent between: two leaves plus the joiner
    // give [leaf, blank, leaf, blank, joiner].
    if (i > 0) nodes.emplace_back();
    nodes.emplace_back(std::in_place);
    nodes.back()->content = std::move(leaves[i]);
  }
  mls::GroupInfo info;
  info.group_context.group_id = mls::to_bytes("hostile");
  info.group_context.epoch = 1;
  info.group_context.confirmed_transcript_hash = mls::Bytes(mls::crypto::kHashSize, 1);
  info.group_context.extensions = std::move(context_extensions);
  info.extensions.push_back(mls::make_extension(nodes));
  // Signer leaf 0 is the leaf that forged_leaves gives the forger's key, matching the signature
  // forge_welcome applies.
  info.signer = mls::tree::LeafIndex{};
  // Options 0 turn on every fix-up: the tree's own hash, the right confirmation tag and the
  // forger's signature.
  const mls::Welcome welcome = forge_welcome(std::move(info), 0);
  return base64_encode(mls::encode(mls::MLSMessage{mls::kProtocolVersionMls10, welcome}));
}

}  // namespace engine::fuzz
