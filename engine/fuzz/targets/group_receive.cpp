// receive_message and join_from_welcome on a fixed group with edited
// messages. The group and its messages are made when the process starts;
// an input names a message by index and edits it (support/edits.h), or
// gives raw bytes. Every byte of a PrivateMessage is authenticated, so an
// edited message that is still accepted is a fault, as is a replay or an
// untouched message that is refused. A joiner reads only its own entry of a
// Welcome, so an edited Welcome may be joined, but only into the same group.
//
// Input: mode, first, second, then the edit script (modes 0 to 2) or the raw
// message (mode 3, from the second byte on).
//   0: bob receives message `first`, edited
//   1: bob receives message `first`, then message `second`, edited
//   2: dave or erin join with Welcome `first`, edited
//   3: raw bytes, received by bob or joined from when a Welcome

#include <cstddef>
#include <cstdint>
#include <optional>

#include "fuzz/support/check.h"
#include "fuzz/support/edits.h"
#include "fuzz/support/fixture.h"
#include "src/lib/device_signer.h"
#include "src/lib/group_settings.h"
#include "src/lib/roster.h"
#include "mls/group/group.h"

namespace {

using engine::fuzz::require;
using engine::fuzz::Sent;

struct Joined {
  std::uint64_t epoch = 0;
  mls::Bytes authenticator;
};

struct World {
  engine::fuzz::GroupFixture fixture = engine::fuzz::make_group_fixture();
  mls::Store bob_store = engine::fuzz::store_of(fixture.bob.state);
  engine::PrivateState bob = engine::fuzz::private_state_of(fixture.bob.state);
  mls::Store joiners = engine::fuzz::join_store(fixture);
  std::vector<Joined> reference;  // the untouched Welcomes, joined

  World() {
    for (const auto& welcome : fixture.welcomes) {
      auto joined = join(welcome);
      require(joined.has_value(), "an untouched Welcome is joined");
      reference.push_back(*joined);
    }
  }

  std::optional<Joined> join(mls::BytesView bytes) const {
    auto message = mls::decode_mls_message(bytes);
    if (!message.ok()) return std::nullopt;
    const auto* welcome = std::get_if<mls::Welcome>(&message->content);
    if (welcome == nullptr) return std::nullopt;
    mls::Store store = joiners.clone();
    auto group = mls::group::join_from_welcome(store, engine::group_settings(), *welcome);
    if (!group.ok()) return std::nullopt;
    (void)engine::roster(mls::group::list_member_views(*group));
    return Joined{mls::group::current_epoch(*group), engine::fuzz::authenticator_of(*group)};
  }

  mls::group::Group bob_group() const { return engine::fuzz::fixture_group(fixture, bob_store); }
};

const World& world() {
  static const World w;
  return w;
}

enum class Outcome { refused, application, commit };

// Bob receives `bytes`; a commit is applied and the group used once more.
Outcome receive(const World& w, mls::group::Group& group, mls::Store& store, mls::BytesView bytes) {
  auto message = mls::decode_mls_message(bytes);
  if (!message.ok()) return Outcome::refused;
  auto received = mls::group::receive_message(group, store, *message);
  if (!received.ok()) return Outcome::refused;
  require(mls::basic_identity(received->sender_credential).ok(), "a sender has its credential");
  const auto* commit = std::get_if<mls::group::ValidatedCommit>(&received->content);
  if (commit == nullptr) return Outcome::application;
  const std::uint64_t before = mls::group::current_epoch(group);
  require(mls::group::apply_received_commit(group, store, *commit).ok(), "a validated commit applies");
  require(mls::group::current_epoch(group) == before + 1, "a commit moves to the next epoch");
  (void)engine::roster(mls::group::list_member_views(group));
  const auto signer = engine::signer_of(w.bob);
  const bool active = mls::group::is_active(group);
  require(mls::group::encrypt_application_message(group, store, signer, mls::to_bytes("after")).ok() == active,
          "only an active group sends");
  return Outcome::commit;
}

std::size_t pick(std::uint8_t byte, std::size_t count) { return byte % count; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const World& w = world();
  const auto& messages = w.fixture.messages;
  const mls::BytesView script(data + 3, size - 3);
  switch (data[0] % 4) {
    case 0: {
      const mls::Bytes& base = messages[pick(data[1], messages.size())];
      const mls::Bytes edited = engine::fuzz::apply_edits(base, script);
      auto group = w.bob_group();
      mls::Store store;
      const bool accepted = receive(w, group, store, edited) != Outcome::refused;
      require(accepted == (edited == base), "exactly the untouched message is accepted");
      break;
    }
    case 1: {
      const std::size_t first = pick(data[1], messages.size());
      const mls::Bytes& base = messages[pick(data[2], messages.size())];
      const mls::Bytes edited = engine::fuzz::apply_edits(base, script);
      auto group = w.bob_group();
      mls::Store store;
      const Outcome before = receive(w, group, store, messages[first]);
      require(before != Outcome::refused, "an untouched message is accepted");
      const bool accepted = receive(w, group, store, edited) != Outcome::refused;
      if (accepted) {
        require(edited == base, "an edited message is refused");
        require(edited != messages[first], "a replayed message is refused");
        require(before != Outcome::commit, "a message of a past epoch is refused");
      }
      break;
    }
    case 2: {
      const std::size_t which = pick(data[1], w.fixture.welcomes.size());
      const mls::Bytes& base = w.fixture.welcomes[which];
      const mls::Bytes edited = engine::fuzz::apply_edits(base, script);
      const auto joined = w.join(edited);
      if (edited == base) require(joined.has_value(), "an untouched Welcome is joined");
      if (joined) {
        require(joined->epoch == w.reference[which].epoch && joined->authenticator == w.reference[which].authenticator,
                "an edited Welcome joins only the group it came from");
      }
      break;
    }
    default: {
      const mls::BytesView raw(data + 1, size - 1);
      if (w.join(raw)) break;
      auto group = w.bob_group();
      mls::Store store;
      if (receive(w, group, store, raw) != Outcome::refused) {
        bool known = false;
        for (const auto& m : messages) known = known || mls::equal(m, raw);
        require(known, "only the group's own messages are accepted");
      }
      break;
    }
  }
  return 0;
}
