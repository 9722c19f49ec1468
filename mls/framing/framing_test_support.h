/*
 * Supplies inputs for framing tests: random bytes and signature key pairs that record a test
 * failure instead of aborting, a group context with fixed filler hashes, bodies of each content
 * type, framed content built from a context, and key-lookup callbacks that either return one fixed
 * key or always fail.
 */
#pragma once

// Test helpers shared by the framing tests: fresh keys and simple content.

#include <gtest/gtest.h>

#include <utility>

#include "mls/crypto/suite.h"
#include "mls/framing/sender_keys.h"
#include "mls/messages/framed_content.h"
#include "mls/messages/group_context.h"
#include "mls/testing/fixture_reason.h"

namespace mls::framing::testing {

inline Bytes random_bytes(std::size_t n) {
  auto r = crypto::random_bytes(n);
  // On failure the test is marked failed but still gets n zero bytes, so it can keep running.
  EXPECT_TRUE(r.ok());
  return r.ok() ? r->reveal() : Bytes(n, 0);
}

inline crypto::SignatureKeyPair signature_keys() {
  auto keys = crypto::generate_signature_key_pair();
  EXPECT_TRUE(keys.ok());
  return std::move(*keys);
}

inline GroupContext group_context(std::uint64_t epoch) {
  GroupContext context;
  context.group_id = to_bytes("framing test group");
  context.epoch = epoch;
  // Fixed filler of hash size, so that every call with the same epoch yields the same context.
  context.tree_hash = Bytes(crypto::kHashSize, 0x11);
  context.confirmed_transcript_hash = Bytes(crypto::kHashSize, 0x22);
  return context;
}

inline ContentBody application_body() { return ApplicationData{to_bytes("hello group")}; }
inline ContentBody proposal_body() { return Proposal{RemoveProposal{tree::LeafIndex{3}}}; }
inline ContentBody add_body() { return Proposal{AddProposal{}}; }
inline ContentBody commit_body() {
  return Commit{{ProposalOrRef{Proposal{RemoveProposal{tree::LeafIndex{3}}}}}, std::nullopt};
}

inline Bytes authenticated_data() { return to_bytes("aad"); }

inline FramedContent framed(const GroupContext& context, Sender sender, ContentBody body) {
  return FramedContent{context.group_id, context.epoch, sender, authenticated_data(), std::move(body)};
}

inline SenderKeyLookup sender_key(Bytes key) {
  // Ignores the content and returns a copy of the captured key for any sender.
  return [key = std::move(key)](const FramedContent&) -> Result<Bytes> { return key; };
}

inline MemberKeyLookup member_key(Bytes key) {
  return [key = std::move(key)](tree::LeafIndex) -> Result<Bytes> { return key; };
}

inline MemberKeyLookup no_member() {
  // Every lookup fails with blank_leaf, as it would for a leaf that is not a member.
  return [](tree::LeafIndex) -> Result<Bytes> { return fail(mls::testing::FixtureReason::blank_leaf); };
}

}  // namespace mls::framing::testing
