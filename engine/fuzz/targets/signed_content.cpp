// Structure-aware: the input is a FramedContent, which alice signs with her
// key and protects for the fixed group before bob receives it, so the
// fuzzer reaches what lies behind the signature and the decryption: the
// content types, proposals and commits as bob validates them.
//
// Input: flags, then the FramedContent encoding.
//   bit 0: keep the input's group id and epoch (else the group's)
//   bit 1: keep the input's sender (else alice's leaf)
//   bits 2-3: padding 0, 1, 16 or 255 bytes
// With both fields the group's, an application message or a proposal must
// be accepted unchanged. A commit never is, since it carries no valid
// confirmation tag, unless it removes bob, who then cannot check that tag.

#include <cstddef>
#include <cstdint>

#include "fuzz/support/check.h"
#include "fuzz/support/fixture.h"
#include "src/lib/roster.h"
#include "mls/crypto/suite.h"
#include "mls/framing/content_auth.h"
#include "mls/framing/private_protection.h"
#include "mls/group/group.h"
#include "mls/group/testing/group_internals.h"

namespace {

using engine::fuzz::require;

struct World {
  engine::fuzz::GroupFixture fixture = engine::fuzz::make_group_fixture();
  mls::Store alice_store = engine::fuzz::store_of(fixture.alice.state);
  mls::Store bob_store = engine::fuzz::store_of(fixture.bob.state);
  engine::PrivateState alice = engine::fuzz::private_state_of(fixture.alice.state);

  mls::group::Group load(const mls::Store& store) const { return engine::fuzz::fixture_group(fixture, store); }
};

const World& world() {
  static const World w;
  return w;
}

constexpr std::size_t kPadding[] = {0, 1, 16, 255};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const World& w = world();
  const std::uint8_t flags = data[0];
  auto content = mls::decode_framed_content(mls::BytesView(data + 1, size - 1));
  if (!content.ok()) return 0;

  auto alice = w.load(w.alice_store);
  namespace internals = mls::group::testing;
  const mls::GroupContext& context = internals::context(alice);
  const bool own_fields = (flags & 3) == 0;
  if ((flags & 1) == 0) {
    content->group_id = context.group_id;
    content->epoch = context.epoch;
  }
  if ((flags & 2) == 0) content->sender = mls::Sender::member(internals::own_leaf(alice));

  const mls::FramedContent sent = *content;
  auto authenticated = mls::framing::sign_content(mls::WireFormat::mls_private_message, std::move(*content),
                                                  context, w.alice.signer.private_key.view());
  if (!authenticated.ok()) return 0;
  const bool is_commit = sent.content_type() == mls::ContentType::commit;
  if (is_commit) authenticated->auth.confirmation_tag = mls::Bytes(mls::crypto::kHashSize, 0);
  auto protected_message = mls::framing::protect_private(*authenticated, internals::secret_tree(alice),
                                                         internals::sender_data_secret(alice),
                                                         kPadding[(flags >> 2) & 3]);
  if (!protected_message.ok()) return 0;

  auto bob = w.load(w.bob_store);
  mls::Store store;
  const mls::MLSMessage message{mls::kProtocolVersionMls10, std::move(*protected_message)};
  auto received = mls::group::receive_message(bob, store, message);
  if (own_fields && !is_commit) {
    require(received.ok(), "alice's content for the group is accepted");
    require(received->authenticated_data == sent.authenticated_data, "authenticated data arrives unchanged");
    if (const auto* app = std::get_if<mls::group::ApplicationMessage>(&received->content)) {
      require(app->data == std::get<mls::ApplicationData>(sent.content).data, "application data arrives unchanged");
    } else if (const auto* proposal = std::get_if<mls::group::ReceivedProposal>(&received->content)) {
      require(proposal->proposal == std::get<mls::Proposal>(sent.content), "a proposal arrives unchanged");
    }
  }
  if (!received.ok()) return 0;
  if (const auto* commit = std::get_if<mls::group::ValidatedCommit>(&received->content)) {
    require(mls::group::apply_received_commit(bob, store, *commit).ok(), "a validated commit applies");
    require(!mls::group::is_active(bob), "a commit without its confirmation tag only removes the receiver");
    (void)engine::roster(mls::group::list_member_views(bob));
  }
  return 0;
}
