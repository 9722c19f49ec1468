/*
 * Checks the three transcript functions against the official transcript-hashes vectors. Each
 * AuthenticatedContent is split into its confirmed-input prefix and trailing tag, and a tag with
 * one flipped bit must fail verification.
 */
#include "mls/schedule/transcript_hash.h"

#include <gtest/gtest.h>

#include "mls/crypto/suite.h"
#include "mls/testing/vectors.h"

namespace mls::schedule {
namespace {

using testing::hex;

TEST(TranscriptHash, MatchesVectors) {
  MLS_LOAD_VECTORS_OR_SKIP(cases, "transcript-hashes.json");
  for (const auto& c : cases) {
    const Bytes content = hex(c["authenticated_content"]);
    // AuthenticatedContent ends in confirmation_tag<V>: a one-byte header and
    // the 32-byte MAC. Everything before it is ConfirmedTranscriptHashInput.
    constexpr std::size_t kTagField = 1 + crypto::kHashSize;
    ASSERT_GT(content.size(), kTagField);
    // The byte before the tag must be the length kHashSize, which confirms the split point.
    ASSERT_EQ(content[content.size() - kTagField], crypto::kHashSize);
    const BytesView confirmed_input = BytesView(content).first(content.size() - kTagField);
    // The interim hash gets the bare tag, because interim_transcript_hash adds the length prefix
    // itself.
    const BytesView tag = BytesView(content).last(crypto::kHashSize);

    const Bytes confirmed = confirmed_transcript_hash(hex(c["interim_transcript_hash_before"]), confirmed_input);
    EXPECT_EQ(confirmed, hex(c["confirmed_transcript_hash_after"]));

    const Bytes key = hex(c["confirmation_key"]);
    EXPECT_EQ(confirmation_tag(key, confirmed), Bytes(tag.begin(), tag.end()));
    EXPECT_TRUE(verify_confirmation_tag(key, confirmed, tag));
    Bytes wrong(tag.begin(), tag.end());
    // Flipping only the lowest bit of the last byte must be enough to fail.
    wrong.back() ^= 1;
    EXPECT_FALSE(verify_confirmation_tag(key, confirmed, wrong));

    EXPECT_EQ(interim_transcript_hash(confirmed, tag), hex(c["interim_transcript_hash_after"]));
  }
}

}  // namespace
}  // namespace mls::schedule
