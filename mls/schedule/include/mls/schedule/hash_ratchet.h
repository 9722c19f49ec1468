#pragma once

// One sender ratchet of the secret tree (RFC 9420 section 9.1): a chain of
// secrets, each yielding the key and nonce of one generation. Every key is
// handed out once; a bounded window of skipped keys is kept so messages that
// arrive out of order can still be opened.

#include <cstdint>
#include <map>

#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/schedule/message_keys.h"

namespace mls::schedule {

// Hard bounds on a policy, so a stored record cannot make us derive or keep
// an unbounded number of keys.
inline constexpr std::uint32_t kMaxRetainedGenerations = 1024;
inline constexpr std::uint32_t kMaxSkippedGenerations = 1u << 16;

struct RatchetPolicy {
  // Keys are kept for generations at most this far behind the newest one used.
  std::uint32_t max_behind = 5;
  // A generation is refused when reaching it would skip more than this many.
  std::uint32_t max_ahead = 1000;
  bool operator==(const RatchetPolicy&) const = default;
};

bool is_valid(const RatchetPolicy& policy);

struct RatchetKey {
  std::uint32_t generation = 0;
  Secret key;
  Secret nonce;
};

class HashRatchet {
 public:
  // Everything the ratchet stores: the secret of next_generation and the
  // keys kept for skipped generations.
  struct State {
    std::uint32_t next_generation = 0;
    Secret secret;
    std::map<std::uint32_t, KeyAndNonce> retained;

    State clone() const;
  };

  // Requires is_valid(policy) and a secret of Nh bytes.
  HashRatchet(Secret secret, RatchetPolicy policy);

  // Rebuilds a ratchet from stored state; fails when the state could not
  // have been produced under `policy`.
  static Result<HashRatchet> from_state(State state, RatchetPolicy policy);

  // Sending: the key of the next unused generation; the ratchet moves past it.
  Result<RatchetKey> next_key();

  // Receiving: the key of `generation`, which is then gone. Fails for a
  // generation already used or dropped from the window, or too far ahead.
  Result<KeyAndNonce> key_for(std::uint32_t generation);

  // A second ratchet at the same point, with its own copies of the keys.
  HashRatchet clone() const;

  const State& state() const { return state_; }
  std::uint32_t next_generation() const { return state_.next_generation; }

 private:
  HashRatchet() = default;
  void advance();
  void drop_outside_window();

  State state_;
  RatchetPolicy policy_;
};

}  // namespace mls::schedule
