// "message.encrypt", and the receive path shared by "message.process" and
// "commit.process".

#include <type_traits>

#include "src/lib/device_signer.h"
#include "src/lib/errors.h"
#include "src/lib/group_loading.h"
#include "src/lib/ops/group_ops.h"
#include "src/lib/request.h"
#include "src/lib/roster.h"
#include "src/lib/state_budget.h"

namespace engine {

namespace {

// The cap is compared with the length of the plaintext field's text, which is passed on as bytes
// without base64 decoding.
inline constexpr std::size_t kMaxPlaintextBytes = 2'000'000;

// Selects which of the two operations the shared receive path is serving.
enum class Receiver { message_process, commit_process };

// Merges the lambdas below into one visitor with an overloaded call operator for std::visit.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Lets `Overloaded{...}` deduce its lambda types from the arguments.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// `Loaded` is the whole group for "commit.process" and a MessageGroup for
// "message.process", which never applies a commit.
template <class Loaded>
Outcome<json::ObjectText> receive_in(Loaded& loaded, const Request& request, MlsPlatform& platform,
                                     const PrivateState& state, Receiver receiver) {
  auto encoded = decode(request, key::ciphertext);
  if (!encoded.ok()) return encoded.error();
  // Whatever the group could never take is refused before the body is decoded.
  const auto header = mls::peek_protocol_header(*encoded);
  // A header that cannot be read, or one this group may not receive, gives `rejected`.
  if (!header || !mls::group::may_receive(loaded, *header)) return rejected();
  ENGINE_MLS(message, mls::decode_mls_message(*encoded));
  const auto wire = message.wire_format();
  // Welcomes, key packages and other wire formats decode without error but are refused; only
  // public and private messages go on.
  if (wire != mls::WireFormat::mls_public_message && wire != mls::WireFormat::mls_private_message) return rejected();
  ENGINE_MLS(received, mls::group::receive_message(loaded, platform.store, message));

  // Only "message.process" requires the message's authenticated data to equal the request's
  // context byte for byte; "commit.process" skips the check.
  if (receiver == Receiver::message_process) {
    auto context = field(request, key::context);
    if (!context.ok()) return context.error();
    if (!mls::equal(received.authenticated_data, bytes_of(*context))) return Failure::context_mismatch;
  }
  // The sender's identity comes from its basic credential; a credential that gives no basic
  // identity fails here.
  ENGINE_MLS(sender, mls::basic_identity(received.sender_credential));

  return std::visit(
      Overloaded{
          [&](const mls::group::ApplicationMessage& application) -> Outcome<json::ObjectText> {
            // An application message is refused on the commit path.
            if (receiver == Receiver::commit_process) return Failure::expected_commit;
            json::ObjectText result;
            result.string("kind", "application")
                .base64("plaintext", application.data)
                .base64("sender_identity", sender);
            return result;
          },
          [&](const mls::group::ReceivedProposal&) -> Outcome<json::ObjectText> {
            // Proposals are refused on both paths.
            return Failure::unsupported_message;
          },
          [&]([[maybe_unused]] const mls::group::ValidatedCommit& commit) -> Outcome<json::ObjectText> {
            // A commit reaching "message.process" is refused without being applied, so only
            // "commit.process" can advance the epoch.
            if (receiver == Receiver::message_process) return Failure::commit_needs_approval;
            // The apply path is compiled only for a whole Group; the MessageGroup instantiation
            // takes the else branch.
            if constexpr (std::is_same_v<Loaded, mls::group::Group>) {
              auto applied = mls::group::apply_received_commit(loaded, platform.store, commit);
              if (!applied.ok()) return err(applied.error());
              // Applying the commit can grow the store, so the budget is checked afterwards.
              if (!fits_after_incoming(state, platform.store)) return rejected();
              const auto members = mls::group::list_member_views(loaded);
              // The roster after the commit must match what the request approves.
              auto roster_now = approved_roster(members, request);
              if (!roster_now.ok()) return roster_now.error();
              json::ObjectText result;
              result.unsigned_number("epoch", mls::group::current_epoch(loaded))
                  .string("kind", "commit")
                  .written("members", std::move(*roster_now));
              return result;
            } else {
              return rejected();  // not reached: only "message.process" loads a MessageGroup
            }
          },
      },
      received.content);
}

Outcome<json::ObjectText> receive(const Request& request, MlsPlatform& platform, const PrivateState& state,
                                  Receiver receiver) {
  if (receiver == Receiver::message_process) {
    // "message.process" loads the lighter MessageGroup with the tree memo, while "commit.process"
    // loads the whole group.
    auto loaded = message_group(platform.store, request, platform.tree_memo);
    if (!loaded.ok()) return loaded.error();
    return receive_in(*loaded, request, platform, state, receiver);
  }
  auto loaded = group(platform.store, request);
  if (!loaded.ok()) return loaded.error();
  return receive_in(*loaded, request, platform, state, receiver);
}

}  // namespace

Outcome<json::ObjectText> message_encrypt(const Request& request, MlsPlatform& platform,
                                          const PrivateState& state) {
  auto loaded = message_group(platform.store, request, platform.tree_memo);
  if (!loaded.ok()) return loaded.error();
  auto plaintext = field(request, key::plaintext);
  if (!plaintext.ok()) return plaintext.error();
  if (plaintext->size() > kMaxPlaintextBytes) return Failure::message_too_large;
  auto context = field(request, key::context);
  if (!context.ok()) return context.error();

  const auto data = bytes_of(*context);
  // The context becomes the message's authenticated data, which "message.process" on the receiving
  // side compares with its own context.
  mls::group::set_authenticated_data(*loaded, mls::Bytes(data.begin(), data.end()));
  ENGINE_MLS(message, mls::group::encrypt_application_message(
                          *loaded, platform.store, signer_of(state, platform.known_signer), bytes_of(*plaintext)));
  std::string built;
  // members_of fills `built` only when it has to build the roster text here; otherwise `built`
  // stays empty.
  auto members = members_of(*loaded, platform.tree_memo, built);
  if (!members.ok()) return members.error();
  json::ObjectText result;
  result.base64("ciphertext", mls::encode(message))
      .unsigned_number("epoch", mls::group::current_epoch(*loaded));
  // An empty `built` means the roster was not built here, so the reply refers to `*members`
  // instead of owning a copy.
  if (built.empty()) {
    result.written_view("members", *members);  // the roster outlives the reply's writing
  } else {
    result.written("members", std::move(built));
  }
  return result;
}

Outcome<json::ObjectText> message_process(const Request& request, MlsPlatform& platform, const PrivateState& state) {
  return receive(request, platform, state, Receiver::message_process);
}

Outcome<json::ObjectText> commit_process(const Request& request, MlsPlatform& platform, const PrivateState& state) {
  return receive(request, platform, state, Receiver::commit_process);
}

}  // namespace engine
