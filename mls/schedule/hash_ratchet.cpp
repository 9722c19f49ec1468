/*
 * Implements one sender's hash ratchet: a chain secret that advances one generation at a time,
 * with each generation's key and nonce derived from the chain secret before it advances. next_key
 * serves a sender strictly in order. key_for serves a receiver: it derives and keeps skipped keys
 * in `retained` and hands each kept key out only once. After every use, drop_outside_window trims
 * kept keys that lie more than max_behind behind the newest used generation, and from_state checks
 * a stored State against those same rules.
 */
#include "mls/schedule/hash_ratchet.h"

#include <limits>
#include <utility>

#include "mls/crypto/suite.h"
#include "mls/schedule/reasons.h"

namespace mls::schedule {
namespace {

// The last generation has no successor secret, so it is never handed out.
constexpr std::uint32_t kExhausted = std::numeric_limits<std::uint32_t>::max();

// Key and nonce come from the same chain secret and generation and differ only by label. The chain
// secret is left unchanged, so every caller advances afterwards.
KeyAndNonce derive_key(const Secret& secret, std::uint32_t generation) {
  return {
      crypto::derive_tree_secret(secret.view(), "key", generation, crypto::kAeadKeySize),
      crypto::derive_tree_secret(secret.view(), "nonce", generation, crypto::kAeadNonceSize),
  };
}

}  // namespace

// These caps keep a policy read from storage bounded. Zero is valid for either field: nothing is
// kept, or no skipping is allowed.
bool is_valid(const RatchetPolicy& policy) {
  return policy.max_behind <= kMaxRetainedGenerations && policy.max_ahead <= kMaxSkippedGenerations;
}

// Each Secret is copied through clone(). The map iterates in ascending order, so the hint at end()
// makes each insertion an append.
HashRatchet::State HashRatchet::State::clone() const {
  State out;
  out.next_generation = next_generation;
  out.secret = secret.clone();
  for (const auto& [generation, keys] : retained) {
    out.retained.emplace_hint(out.retained.end(), generation, KeyAndNonce{keys.key.clone(), keys.nonce.clone()});
  }
  return out;
}

HashRatchet HashRatchet::clone() const {
  HashRatchet out;
  out.state_ = state_.clone();
  out.policy_ = policy_;
  return out;
}

// The policy and secret size are not checked here; only from_state validates.
HashRatchet::HashRatchet(Secret secret, RatchetPolicy policy) : policy_(policy) {
  state_.secret = std::move(secret);
}

Result<HashRatchet> HashRatchet::from_state(State state, RatchetPolicy policy) {
  if (!is_valid(policy)) return fail(ScheduleReason::ratchet_policy);
  if (state.secret.size() != crypto::kHashSize) return fail(ScheduleReason::wrong_secret_size);
  const std::uint32_t next = state.next_generation;
  // The size check is a cheap bound taken before the per-entry window checks.
  if (state.retained.size() > policy.max_behind) return fail(ScheduleReason::too_many_retained);
  // Example with next 10 and max_behind 5: the newest used is 9, so 9 fails because the key in use
  // is never kept, 4 passes at 5 behind, and 3 fails at 6 behind. next 0 means nothing has been
  // used, so any kept key fails.
  for (const auto& [generation, keys] : state.retained) {
    // Kept keys are skipped generations behind the newest used, next - 1.
    if (next == 0 || generation >= next - 1 || next - 1 - generation > policy.max_behind) {
      return fail(ScheduleReason::retained_outside_window);
    }
    if (keys.key.size() != crypto::kAeadKeySize || keys.nonce.size() != crypto::kAeadNonceSize) {
      return fail(ScheduleReason::wrong_secret_size);
    }
  }
  HashRatchet ratchet;
  ratchet.state_ = std::move(state);
  ratchet.policy_ = policy;
  return ratchet;
}

// The previous chain secret is overwritten, so keys of earlier generations can no longer be
// derived from the state.
void HashRatchet::advance() {
  state_.secret = crypto::derive_tree_secret(state_.secret.view(), "secret", state_.next_generation,
                                             crypto::kHashSize);
  ++state_.next_generation;
}

// This runs only after advance, so next_generation is at least 1 and newest cannot underflow. The
// map is ordered, so the oldest keys come first and the loop stops at the first key inside the
// window. Example: newest 9 and max_behind 5 erase generation 3 and below and keep 4.
void HashRatchet::drop_outside_window() {
  const std::uint32_t newest = state_.next_generation - 1;
  auto& retained = state_.retained;
  for (auto it = retained.begin(); it != retained.end() && newest - it->first > policy_.max_behind;) {
    it = retained.erase(it);
  }
}

Result<RatchetKey> HashRatchet::next_key() {
  // next_generation reaches kExhausted only after generation kExhausted - 1 is handed out, so
  // advance never wraps the counter.
  if (state_.next_generation == kExhausted) return fail(ScheduleReason::ratchet_exhausted);
  const std::uint32_t generation = state_.next_generation;
  KeyAndNonce keys = derive_key(state_.secret, generation);
  advance();
  drop_outside_window();
  return RatchetKey{generation, std::move(keys.key), std::move(keys.nonce)};
}

Result<KeyAndNonce> HashRatchet::key_for(std::uint32_t generation) {
  auto& retained = state_.retained;
  // Below next_generation the only possible key is a kept one. It is moved out and erased so it
  // can be used once only.
  if (generation < state_.next_generation) {
    auto it = retained.find(generation);
    if (it == retained.end()) return fail(ScheduleReason::generation_used);
    KeyAndNonce keys = std::move(it->second);
    retained.erase(it);
    return keys;
  }
  // This refuses the one generation whose use would push next_generation past the uint32 range.
  if (generation == kExhausted) return fail(ScheduleReason::ratchet_exhausted);
  // generation >= next_generation here, so the subtraction cannot wrap. Example: with next 0 and
  // max_ahead 1000, generation 1000 is accepted and 1001 is refused; nothing has been changed when
  // this fails.
  if (generation - state_.next_generation > policy_.max_ahead) return fail(ScheduleReason::generation_too_far_ahead);
  while (state_.next_generation < generation) {
    // Only skipped keys that will still be inside the window are worth deriving.
    if (generation - state_.next_generation <= policy_.max_behind) {
      // Example: next 0, target 9 and max_behind 5 keep generations 4 to 8, which sit 5 to 1
      // behind the target, and never derive 0 to 3.
      retained.emplace(state_.next_generation, derive_key(state_.secret, state_.next_generation));
    }
    advance();
  }
  // The loop has stopped with next_generation == generation, so state_.secret is the secret of the
  // requested generation.
  KeyAndNonce keys = derive_key(state_.secret, generation);
  advance();
  // Keys kept before this call may now be too far behind the new newest, so the window is trimmed
  // again.
  drop_outside_window();
  return keys;
}

}  // namespace mls::schedule
