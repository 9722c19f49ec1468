#include "mls/schedule/hash_ratchet.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mls/crypto/suite.h"

namespace mls::schedule {
namespace {

Secret test_secret() { return Secret(Bytes(crypto::kHashSize, 0x42)); }

// Keys of generations 0..count-1, taken in order from a sending ratchet.
std::vector<RatchetKey> keys_in_order(std::uint32_t count) {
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
  bool accepted;
};

struct PolicyCase {
  std::string name;
  std::vector<Step> steps;
};

// With the engine's policy: 5 generations kept behind the newest, at most
// 1000 skipped at once.
TEST(HashRatchet, ReceivingPolicy) {
  const std::vector<PolicyCase> cases = {
      {"in order", {{0, true}, {1, true}, {2, true}}},
      {"out of order inside the window", {{5, true}, {0, true}, {3, true}, {4, true}, {1, true}, {2, true}}},
      {"older than the window", {{6, true}, {0, false}, {1, true}}},
      {"window slides with the newest", {{3, true}, {9, true}, {1, false}, {4, true}, {8, true}}},
      {"replay of the newest", {{2, true}, {2, false}}},
      {"replay of a kept key", {{4, true}, {1, true}, {1, false}}},
      {"skip limit", {{1001, false}, {1000, true}, {2001, true}, {3003, false}}},
      {"refusal changes nothing", {{1001, false}, {0, true}}},
  };
  const auto expected = keys_in_order(2002);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HashRatchet receiver(test_secret(), RatchetPolicy{5, 1000});
    for (const auto& step : c.steps) {
      auto keys = receiver.key_for(step.generation);
      ASSERT_EQ(keys.ok(), step.accepted) << "generation " << step.generation;
      if (keys.ok()) {
        EXPECT_EQ(keys->key, expected[step.generation].key);
        EXPECT_EQ(keys->nonce, expected[step.generation].nonce);
      }
    }
    EXPECT_LE(receiver.state().retained.size(), 5u);
  }
}

TEST(HashRatchet, SentKeysAreNotKept) {
  HashRatchet own(test_secret(), RatchetPolicy{});
  ASSERT_TRUE(own.next_key().ok());
  ASSERT_TRUE(own.next_key().ok());
  EXPECT_FALSE(own.key_for(0).ok());
  EXPECT_FALSE(own.key_for(1).ok());
  EXPECT_TRUE(own.state().retained.empty());
  EXPECT_EQ(own.next_key()->generation, 2u);
}

TEST(HashRatchet, LastGenerationIsNeverUsed) {
  constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
  HashRatchet::State state;
  state.next_generation = kLast - 1;
  state.secret = test_secret();
  auto ratchet = HashRatchet::from_state(std::move(state), RatchetPolicy{});
  ASSERT_TRUE(ratchet.ok());
  HashRatchet receiver = *ratchet;
  EXPECT_FALSE(receiver.key_for(kLast).ok());
  EXPECT_EQ(ratchet->next_key()->generation, kLast - 1);
  EXPECT_FALSE(ratchet->next_key().ok());
}

TEST(HashRatchet, StateOutsidePolicyIsRefused) {
  auto make = [](std::uint32_t next, std::vector<std::uint32_t> kept, RatchetPolicy policy) {
    HashRatchet::State state;
    state.next_generation = next;
    state.secret = test_secret();
    for (auto g : kept) {
      state.retained.emplace(g, KeyAndNonce{Secret(crypto::kAeadKeySize), Secret(crypto::kAeadNonceSize)});
    }
    return HashRatchet::from_state(std::move(state), policy).ok();
  };
  EXPECT_TRUE(make(10, {4, 5, 8}, RatchetPolicy{}));
  EXPECT_FALSE(make(10, {9}, RatchetPolicy{}));    // the newest used is never kept
  EXPECT_FALSE(make(10, {3}, RatchetPolicy{}));    // behind the window
  EXPECT_FALSE(make(0, {0}, RatchetPolicy{}));     // nothing used yet
  EXPECT_FALSE(make(10, {}, RatchetPolicy{kMaxRetainedGenerations + 1, 1000}));
  EXPECT_FALSE(make(10, {}, RatchetPolicy{5, kMaxSkippedGenerations + 1}));
}

}  // namespace
}  // namespace mls::schedule
