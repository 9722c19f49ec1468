/*
 * Tests the ratchet by matching receiver keys against keys an in-order sender hands out. They
 * cover the window, replay, the skip limit, a sender's own keys, exhaustion at the last
 * generation, and from_state refusing stored states that break the policy.
 */
#include "mls/schedule/hash_ratchet.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mls/crypto/suite.h"
#include "mls/schedule/reasons.h"
#include "mls/testing/verdict.h"

namespace mls::schedule {
namespace {

using mls::testing::meets;
using mls::testing::Verdict;

// Sender and receiver share this one chain secret, so their keys for equal generations must match.
Secret test_secret() { return Secret(Bytes(crypto::kHashSize, 0x42)); }

// Keys of generations 0..count-1, taken in order from a sending ratchet.
std::vector<RatchetKey> keys_in_order(std::uint32_t count) {
  // The sender only calls next_key, so its policy has no effect.
  HashRatchet sender(test_secret(), RatchetPolicy{});
  std::vector<RatchetKey> keys;
  for (std::uint32_t i = 0; i < count; ++i) {
    auto key = sender.next_key();
    EXPECT_TRUE(key.ok());
    EXPECT_EQ(key->generation, i);
    keys.push_back(std::move(*key));
  }
  return keys;
}

struct Step {
  std::uint32_t generation;
  Verdict verdict;
};

struct PolicyCase {
  std::string name;
  std::vector<Step> steps;
};

// With the engine's policy: 5 generations kept behind the newest, at most
// 1000 skipped at once.
TEST(HashRatchet, ReceivingPolicy) {
  const Verdict ok = Verdict::accepted();
  const Verdict used = ScheduleReason::generation_used;
  const Verdict ahead = ScheduleReason::generation_too_far_ahead;
  // Traces under max_behind 5 and max_ahead 1000. "window slides": 3 keeps 0 to 2, then 9 keeps 4
  // to 8 and drops 0 to 2, so 1 is used. "skip limit": 1001 skips 1001 and is refused, 1000 is
  // accepted, 2001 skips exactly 1000, and 3003 skips 1001.
  const std::vector<PolicyCase> cases = {
      {"in order", {{0, ok}, {1, ok}, {2, ok}}},
      {"out of order inside the window", {{5, ok}, {0, ok}, {3, ok}, {4, ok}, {1, ok}, {2, ok}}},
      {"older than the window", {{6, ok}, {0, used}, {1, ok}}},
      {"window slides with the newest", {{3, ok}, {9, ok}, {1, used}, {4, ok}, {8, ok}}},
      {"replay of the newest", {{2, ok}, {2, used}}},
      {"replay of a kept key", {{4, ok}, {1, ok}, {1, used}}},
      {"skip limit", {{1001, ahead}, {1000, ok}, {2001, ok}, {3003, ahead}}},
      {"refusal changes nothing", {{1001, ahead}, {0, ok}}},
  };
  // 2002 keys cover 2001, the highest generation any case accepts.
  const auto expected = keys_in_order(2002);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh receiver so the cases cannot affect one another.
    HashRatchet receiver(test_secret(), RatchetPolicy{5, 1000});
    for (const auto& step : c.steps) {
      auto keys = receiver.key_for(step.generation);
      ASSERT_TRUE(meets(keys, step.verdict)) << "generation " << step.generation;
      if (keys.ok()) {
        EXPECT_EQ(keys->key, expected[step.generation].key);
        EXPECT_EQ(keys->nonce, expected[step.generation].nonce);
      }
    }
    // Kept keys sit at distinct generations 1 to 5 behind the newest, so at most five can remain.
    EXPECT_LE(receiver.state().retained.size(), 5u);
  }
}

TEST(HashRatchet, SentKeysAreNotKept) {
  HashRatchet own(test_secret(), RatchetPolicy{});
  ASSERT_TRUE(own.next_key().ok());
  ASSERT_TRUE(own.next_key().ok());
  // Both generations are below next_generation and nothing was kept, so they read as used.
  EXPECT_TRUE(meets(own.key_for(0), ScheduleReason::generation_used));
  EXPECT_TRUE(meets(own.key_for(1), ScheduleReason::generation_used));
  EXPECT_TRUE(own.state().retained.empty());
  EXPECT_EQ(own.next_key()->generation, 2u);
}

TEST(HashRatchet, LastGenerationIsNeverUsed) {
  constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
  // Starts two ratchets one step before the last generation. The empty retained map satisfies
  // from_state.
  const auto at_last = [] {
    HashRatchet::State state;
    state.next_generation = kLast - 1;
    state.secret = test_secret();
    return HashRatchet::from_state(std::move(state), RatchetPolicy{});
  };
  auto ratchet = at_last();
  auto receiver = at_last();
  ASSERT_TRUE(ratchet.ok() && receiver.ok());
  // kLast is only one ahead, but it is refused as exhausted before the skip check.
  EXPECT_TRUE(meets(receiver->key_for(kLast), ScheduleReason::ratchet_exhausted));
  EXPECT_EQ(ratchet->next_key()->generation, kLast - 1);
  // Handing out kLast - 1 moved next_generation to kLast, which next_key refuses.
  EXPECT_TRUE(meets(ratchet->next_key(), ScheduleReason::ratchet_exhausted));
}

TEST(HashRatchet, StateOutsidePolicyIsRefused) {
  // Kept keys are zero-filled but of the right sizes, since from_state checks only sizes and
  // positions.
  auto make = [](std::uint32_t next, std::vector<std::uint32_t> kept, RatchetPolicy policy) {
    HashRatchet::State state;
    state.next_generation = next;
    state.secret = test_secret();
    for (auto g : kept) {
      state.retained.emplace(g, KeyAndNonce{Secret(crypto::kAeadKeySize), Secret(crypto::kAeadNonceSize)});
    }
    return HashRatchet::from_state(std::move(state), policy);
  };
  const auto outside = ScheduleReason::retained_outside_window;
  // With next 10 the newest used is 9, and 4, 5 and 8 lie 5, 4 and 1 behind it.
  EXPECT_TRUE(make(10, {4, 5, 8}, RatchetPolicy{}).ok());
  EXPECT_TRUE(meets(make(10, {9}, RatchetPolicy{}), outside));  // the newest used is never kept
  EXPECT_TRUE(meets(make(10, {3}, RatchetPolicy{}), outside));  // behind the window
  EXPECT_TRUE(meets(make(0, {0}, RatchetPolicy{}), outside));   // nothing used yet
  // A policy above either cap is refused before the state is looked at.
  EXPECT_TRUE(meets(make(10, {}, RatchetPolicy{kMaxRetainedGenerations + 1, 1000}), ScheduleReason::ratchet_policy));
  EXPECT_TRUE(meets(make(10, {}, RatchetPolicy{5, kMaxSkippedGenerations + 1}), ScheduleReason::ratchet_policy));
}

}  // namespace
}  // namespace mls::schedule
