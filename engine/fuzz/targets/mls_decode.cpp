// MLS wire decoding: the first byte picks the structure, the rest is decoded
// as it. Whatever decodes must encode back to exactly the input (the
// encoding is canonical, so accepting a second spelling of a value would let
// two parties disagree about what was signed), and decoded key packages,
// trees and messages go on to the checks that follow decoding.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/check.h"
#include "fuzz/support/decode_kinds.h"
#include "src/lib/clock.h"
#include "mls/keypackage/validate.h"
#include "mls/messages/mls_message.h"
#include "mls/messages/proposal.h"
#include "mls/messages/update_path.h"
#include "mls/treekem/public_tree.h"
#include "mls/treekem/tree_validation.h"

namespace {

using engine::fuzz::DecodeKind;
using engine::fuzz::require;
using mls::BytesView;

// This overload and the next give same_bytes one view type to compare, whether encode returns
// plain Bytes or a Secret, which is read through its view.
mls::BytesView view_of(const mls::Bytes& b) { return b; }
mls::BytesView view_of(const mls::Secret& s) { return s.view(); }

// Fails the run through require unless encoding the decoded value gives back exactly the bytes
// that were decoded.
template <class Decoded, class Encode>
void same_bytes(BytesView input, const Decoded& decoded, Encode&& encode) {
  const auto encoded = encode(decoded);
  require(mls::equal(view_of(encoded), input), "decoding then encoding gives the input back");
}

// The decode result goes back to the caller unchanged, so later checks can use it. The round trip
// is only tested when decoding succeeded, so an input the decoder rejects just ends the run.
template <class Decode>
auto check(BytesView input, Decode&& decode) {
  auto decoded = decode(input);
  if (decoded.ok()) same_bytes(input, *decoded, [](const auto& v) { return mls::encode(v); });
  return decoded;
}

void tree(BytesView input) {
  // The tree is checked twice: first the raw node list must re-encode to the input, then the
  // PublicTree built from those nodes must also re-encode to it. A build that dropped, reordered
  // or rewrote nodes would fail the second check.
  auto nodes = check(input, mls::decode_ratchet_tree);
  if (!nodes.ok()) return;
  auto built = mls::treekem::PublicTree::from_nodes(std::move(*nodes));
  if (!built.ok()) return;
  require(mls::equal(built->encode(), input), "a tree keeps its encoding");
  // The context sets only a group id. The results of validation, hashing and path filtering are
  // thrown away, so only a crash or a failed require ends the run.
  mls::GroupContext context;
  context.group_id = mls::to_bytes("fuzz");
  (void)mls::treekem::validate_tree(*built, context, engine::now_seconds());
  (void)built->tree_hash();
  // Every index below leaf_count is visited, but filtered_path is only asked for occupied leaves.
  // For example, with leaf_count 4 and leaves 1 and 3 blank, only leaves 0 and 2 get a path.
  for (std::uint32_t i = 0; i < built->leaf_count(); ++i) {
    const mls::tree::LeafIndex leaf{i};
    if (built->leaf(leaf) != nullptr) (void)built->filtered_path(leaf);
  }
}

// Only a key package carried in the message goes on to validation. Any other content stops after
// the round trip.
void message(BytesView input) {
  auto decoded = check(input, mls::decode_mls_message);
  if (!decoded.ok()) return;
  if (const auto* kp = std::get_if<mls::KeyPackage>(&decoded->content)) {
    (void)mls::keypackage::validate_key_package(*kp, engine::now_seconds());
  }
}

// This does not go through check, because the decoder takes the content type from the selector
// byte rather than from the bytes.
void private_content(BytesView input, mls::ContentType type) {
  auto decoded = mls::decode_private_message_content(input, type);
  if (!decoded.ok()) return;
  // Padding is dropped on decoding and written back from its size.
  same_bytes(input, *decoded, [](const auto& v) { return mls::encode(v); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no selector byte.
  if (size == 0) return 0;
  // The modulo maps every byte value onto a real kind. For example, the value count + 1 selects
  // the same kind as 1.
  const auto kind = static_cast<DecodeKind>(data[0] % static_cast<std::uint8_t>(DecodeKind::count));
  // The selector byte is not part of the decoded bytes. A one-byte input hands the decoders an
  // empty view.
  const BytesView input(data + 1, size - 1);
  switch (kind) {
    case DecodeKind::mls_message: message(input); break;
    case DecodeKind::key_package: {
      auto kp = check(input, mls::decode_key_package);
      // The key package is validated only after its round trip has passed.
      if (kp.ok()) (void)mls::keypackage::validate_key_package(*kp, engine::now_seconds());
      break;
    }
    case DecodeKind::welcome: (void)check(input, mls::decode_welcome); break;
    case DecodeKind::group_info: (void)check(input, mls::decode_group_info); break;
    case DecodeKind::ratchet_tree: tree(input); break;
    case DecodeKind::group_secrets: (void)check(input, mls::decode_group_secrets); break;
    case DecodeKind::framed_content: (void)check(input, mls::decode_framed_content); break;
    case DecodeKind::public_message: (void)check(input, mls::decode_public_message); break;
    case DecodeKind::private_message: (void)check(input, mls::decode_private_message); break;
    case DecodeKind::commit: (void)check(input, mls::decode_commit); break;
    case DecodeKind::proposal: (void)check(input, mls::decode_proposal); break;
    case DecodeKind::add_proposal: (void)check(input, mls::decode_add_proposal); break;
    case DecodeKind::update_proposal: (void)check(input, mls::decode_update_proposal); break;
    case DecodeKind::remove_proposal: (void)check(input, mls::decode_remove_proposal); break;
    case DecodeKind::psk_proposal: (void)check(input, mls::decode_pre_shared_key_proposal); break;
    case DecodeKind::reinit_proposal: (void)check(input, mls::decode_re_init_proposal); break;
    case DecodeKind::external_init_proposal: (void)check(input, mls::decode_external_init_proposal); break;
    case DecodeKind::group_context_extensions_proposal:
      (void)check(input, mls::decode_group_context_extensions_proposal);
      break;
    case DecodeKind::leaf_node: (void)check(input, mls::decode_leaf_node); break;
    case DecodeKind::update_path: (void)check(input, mls::decode_update_path); break;
    case DecodeKind::group_context: (void)check(input, mls::decode_group_context); break;
    case DecodeKind::application_content: private_content(input, mls::ContentType::application); break;
    case DecodeKind::proposal_content: private_content(input, mls::ContentType::proposal); break;
    case DecodeKind::commit_content: private_content(input, mls::ContentType::commit); break;
    case DecodeKind::sender_data: (void)check(input, mls::decode_sender_data); break;
    case DecodeKind::authenticated_content: (void)check(input, mls::decode_authenticated_content); break;
    case DecodeKind::encrypted_group_secrets: (void)check(input, mls::decode_encrypted_group_secrets); break;
    // The modulo never yields count; this case only makes the switch complete.
    case DecodeKind::count: break;
  }
  // The result is always 0, because failures are reported through require.
  return 0;
}
