// Structure-aware: the input is the GroupInfo of a Welcome, which the
// harness encrypts to a fixed joiner's key package as any holder of that
// public key package could, fixing up the tree hash, the confirmation tag
// and the signature unless told not to (support/forge.h). So the fuzzer
// reaches the joiner's checks of the group context, the ratchet tree and
// its leaves, behind the encryption. A group that is joined must be saved
// whole, load back the same, and be usable by the joiner.
//
// Input: options (support/forge.h), then the GroupInfo encoding.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/check.h"
#include "fuzz/support/fixture.h"
#include "fuzz/support/forge.h"
#include "src/lib/group_settings.h"
#include "src/lib/roster.h"
#include "mls/group/group.h"
#include "mls/group/testing/group_internals.h"

namespace {

using engine::fuzz::require;

const mls::Store& join_store() {
  static const mls::Store store = engine::fuzz::forge_join_store();
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  auto info = mls::decode_group_info(mls::BytesView(data + 1, size - 1));
  if (!info.ok()) return 0;
  const auto& keys = engine::fuzz::forge_keys();
  const mls::Welcome welcome = engine::fuzz::forge_welcome(std::move(*info), data[0]);

  mls::Store store = join_store().clone();
  auto joined = mls::group::join_from_welcome(store, engine::group_settings(), welcome);
  if (!joined.ok()) return 0;

  const mls::LeafNode* own = mls::group::testing::tree(*joined).leaf(mls::group::testing::own_leaf(*joined));
  require(own != nullptr && *own == keys.key_package.leaf_node, "the joiner sits at its own key package's leaf");
  auto reloaded = mls::group::load_group(store, mls::group::read_group_id(*joined));
  require(reloaded.ok() && reloaded->has_value(), "a joined group loads back");
  mls::group::Group& again = **reloaded;
  require(mls::group::current_epoch(again) == mls::group::current_epoch(*joined), "the saved epoch is the joined one");
  require(engine::fuzz::authenticator_of(again) == engine::fuzz::authenticator_of(*joined), "the saved secrets are the joined ones");
  require(mls::group::list_members(again).size() == mls::group::list_members(*joined).size(),
          "the saved members are the joined ones");
  (void)engine::roster(mls::group::list_member_views(again));
  const mls::group::Signer signer{keys.joiner.private_key.clone(), keys.joiner.public_key};
  require(mls::group::encrypt_application_message(again, store, signer, mls::to_bytes("hello")).ok(),
          "a joiner can send in its group");
  return 0;
}
