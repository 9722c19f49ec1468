// Malformed input fails cleanly: truncations, trailing bytes, byte flips,
// unknown enumeration values, non-zero padding and badly shaped trees.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mls/messages/commit.h"
#include "mls/messages/framed_content.h"
#include "mls/messages/group_context.h"
#include "mls/messages/leaf_node.h"
#include "mls/messages/limits.h"
#include "message_vector_fields.h"
#include "mls/messages/private_message.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/testing/verdict.h"
#include "mls/testing/vectors.h"

namespace mls {
namespace {

using testing::meets;
using testing::Verdict;

// Limits the prefix sweep, which decodes every prefix of every field, to the first three entries
// of messages.json.
constexpr std::size_t kTruncatedEntries = 3;

TEST(MessagesHostile, TruncationAndTrailingBytesFail) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  for (std::size_t i = 0; i < kTruncatedEntries && i < vectors.size(); ++i) {
    for (const auto& field : testing::message_fields()) {
      // The trace names the entry and the field, so a failure inside the nested loops shows which
      // input broke.
      SCOPED_TRACE("entry " + std::to_string(i) + " " + field.name);
      const Bytes data = testing::hex(vectors[i].at(field.name));
      // Every strict prefix, including the empty one, must fail as truncated rather than decode or
      // fail for another reason.
      for (std::size_t size = 0; size < data.size(); ++size) {
        EXPECT_TRUE(meets(field.codec(BytesView(data).first(size)), DecodeReason::truncated))
            << "a prefix of " << size << " bytes";
      }
      Bytes longer = data;
      // One appended zero byte must be reported as trailing_bytes, since decoding demands that the
      // input be consumed exactly.
      longer.push_back(0);
      EXPECT_TRUE(meets(field.codec(longer), DecodeReason::trailing_bytes));
    }
  }
}

// Whatever a flipped byte does, decoding must not crash, and anything
// accepted must be the one canonical encoding of what was decoded.
TEST(MessagesHostile, FlippedBytesAreRefusedOrCanonical) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  for (const auto& field : testing::message_fields()) {
    SCOPED_TRACE(field.name);
    // Only entry 0 is mutated, one byte at a time.
    const Bytes data = testing::hex(vectors[0].at(field.name));
    for (std::size_t pos = 0; pos < data.size(); ++pos) {
      Bytes mutated = data;
      // XOR with 0xff changes the byte whatever its value; for example, 0x01 becomes 0xfe.
      mutated[pos] ^= 0xff;
      auto re_encoded = field.codec(mutated);
      if (re_encoded.ok()) {
        // Equality means the decoder accepted no alternate encoding of the value it produced;
        // comparing hex makes a mismatch readable.
        EXPECT_EQ(to_hex(*re_encoded), to_hex(mutated)) << "flip at " << pos;
      }
    }
  }
}

// A decoder's verdict on some bytes, without the value.
using Decodes = std::function<Status(BytesView)>;

// Drops the value so that decoders of different types share the Decodes signature, with an empty
// Status meaning acceptance.
template <class T>
Status verdict_of(const Result<T>& decoded) {
  if (!decoded.ok()) return decoded.error();
  return {};
}

template <class T>
Decodes decodes(Result<T> (*decode)(BytesView)) {
  // The decoder pointer is captured by value, so the returned function does not depend on this
  // call's frame.
  return [decode](BytesView data) { return verdict_of(decode(data)); };
}

// Private message content needs its content type from outside, so each case fixes the type when
// the function is built.
Decodes decodes_private_content(ContentType type) {
  return [type](BytesView data) { return verdict_of(decode_private_message_content(data, type)); };
}

// A LeafNode with update source and every field empty.
const std::string kLeaf = "00" "00" "000100" "0000000000" "02" "00" "00";

struct HostileCase {
  const char* name;
  Decodes decode;
  std::string good_hex;  // a valid twin, so the failure is the mutation's
  std::string bad_hex;
  DecodeReason refusal;
};

TEST(MessagesHostile, MalformedValuesFail) {
  const std::string framed = "00" "0000000000000000";  // group_id, epoch
  using enum DecodeReason;
  // Each bad value differs from its good twin only in the named field; for example, 000300000002
  // against 000800000002 changes only the leading two-byte type.
  const HostileCase cases[] = {
      {"unknown proposal type", decodes(&decode_proposal), "000300000002", "000800000002", unknown_value},
      {"GREASE proposal type", decodes(&decode_proposal), "000300000002", "0a0a00000002", unknown_value},
      {"reserved proposal type", decodes(&decode_proposal), "000300000002", "000000000002", unknown_value},
      {"unknown ProposalOrRef type", decodes(&decode_proposal_or_ref), "0200", "0300", unknown_value},
      {"unknown sender type", decodes(&decode_framed_content), framed + "0100000000" "00" "01" "00",
       framed + "0500000000" "00" "01" "00", unknown_value},
      {"unknown content type in FramedContent", decodes(&decode_framed_content),
       framed + "0100000000" "00" "01" "00", framed + "0100000000" "00" "04" "00", unknown_value},
      {"unknown content type in PrivateMessage", decodes(&decode_private_message), framed + "01" "00" "00" "00",
       framed + "04" "00" "00" "00", unknown_value},
      {"unknown credential type", decodes(&decode_external_senders), "0400000100", "0400000300", unknown_value},
      {"GREASE credential type", decodes(&decode_external_senders), "0400000100", "04000a0a00", unknown_value},
      {"unknown leaf node source", decodes(&decode_leaf_node), kLeaf,
       "00" "00" "000100" "0000000000" "04" "00" "00", unknown_value},
      {"half a uint16 in capabilities", decodes(&decode_leaf_node), "00" "00" "000100" "020001" "00000000" "02" "0000",
       "00" "00" "000100" "0100" "00000000" "02" "0000", truncated},
      {"unknown psk type", decodes(&decode_pre_shared_key_id), "010000", "030000", unknown_value},
      {"unknown resumption usage", decodes(&decode_pre_shared_key_id), "020100" "0000000000000000" "00",
       "020400" "0000000000000000" "00", unknown_value},
      {"unknown node type", decodes(&decode_ratchet_tree), "0f0101" + kLeaf, "0f0103" + kLeaf, unknown_value},
      {"parent node at a leaf position", decodes(&decode_ratchet_tree), "0f0101" + kLeaf, "050102000000",
       misplaced_node},
      {"ratchet tree ending in a blank node", decodes(&decode_ratchet_tree), "0f0101" + kLeaf,
       "100101" + kLeaf + "00", bad_tree_shape},
      {"empty ratchet tree", decodes(&decode_ratchet_tree), "0f0101" + kLeaf, "00", bad_tree_shape},
      {"optional presence byte 2", decodes(&decode_commit), "0000", "0002", unknown_value},
      {"non-zero padding", decodes_private_content(ContentType::application), "00000000", "00000001", nonzero_padding},
      {"commit content without confirmation tag", decodes_private_content(ContentType::commit), "0000" "00" "00",
       "0000" "00", truncated},
      {"non-empty last_resort", decodes(&decode_last_resort), "", "00", trailing_bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(meets(c.decode(from_hex(c.good_hex)), Verdict::accepted()));
    EXPECT_TRUE(meets(c.decode(from_hex(c.bad_hex)), c.refusal));
  }
}

TEST(MessagesHostile, MlsMessageHeaderFieldsAreChecked) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  const Bytes good = testing::hex(vectors[0]["mls_key_package"]);
  // Asserted first so that the patches below start from input known to decode.
  ASSERT_TRUE(decode_mls_message(good).ok());
  struct Patch {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  // The header is a two-byte version followed by a two-byte wire format, so offset 1 patches the
  // low byte of the version and offset 3 the low byte of the wire format; 0 and 6 fall outside the
  // range 1 to 5 that read(WireFormat) accepts.
  const Patch patches[] = {
      {"version 2", 1, 2},
      {"reserved wire format", 3, 0},
      {"unknown wire format", 3, 6},
  };
  for (const auto& patch : patches) {
    SCOPED_TRACE(patch.name);
    Bytes bad = good;
    bad[patch.offset] = patch.value;
    // All three patches expect unknown_value, because the version and the wire format are both
    // range-checked enumerations.
    EXPECT_TRUE(meets(decode_mls_message(bad), DecodeReason::unknown_value));
  }
}

// Each list stops at what its structure can hold: the bound itself decodes,
// one more element is refused.
TEST(MessagesHostile, ListsStopAtWhatTheirStructureHolds) {
  const Bytes one_byte{0x01};
  struct Case {
    const char* name;
    std::size_t bound;
    std::function<Bytes(std::size_t)> encode;
    Decodes decodes;
    DecodeReason beyond;  // the refusal of one element more
  };
  const Case cases[] = {
      {"group context extensions", kMaxExtensions,
       [](std::size_t n) {
         GroupContext context;
         for (std::size_t i = 0; i < n; ++i) {
           context.extensions.push_back(Extension{static_cast<std::uint16_t>(i), {}});
         }
         return encode(context);
       },
       decodes(decode_group_context), DecodeReason::too_many_elements},
      {"required capability types", kMaxCapabilityValues,
       [](std::size_t n) {
         RequiredCapabilities required;
         required.extension_types.assign(n, 0x0a0a);
         return encode(required);
       },
       decodes(decode_required_capabilities), DecodeReason::too_many_elements},
      {"certificates of a chain", kMaxCertificateChain,
       [&](std::size_t n) {
         LeafNode leaf;
         // Each certificate is the single byte 0x01, which keeps the chain small, so only its
         // count can reach the limit.
         leaf.credential = Credential{X509Credential{std::vector<Bytes>(n, one_byte)}};
         return encode(leaf);
       },
       decodes(decode_leaf_node), DecodeReason::too_many_elements},
      {"nodes of an update path", kMaxTreeDepth,
       [](std::size_t n) {
         UpdatePath path;
         // Default-constructed nodes are enough, since only the number of nodes matters for this
         // bound.
         path.nodes.resize(n);
         return encode(path);
       },
       decodes(decode_update_path), DecodeReason::too_many_elements},
      {"ciphertexts of an update path", kMaxTreeLeaves,
       [](std::size_t n) {
         UpdatePath path;
         path.nodes.resize(2);
         // The n ciphertexts are split across two nodes, for example 7 into 3 and 4, so neither
         // node alone reaches the bound and the limit being tested is a total over the whole path.
         path.nodes[0].encrypted_path_secret.resize(n / 2);
         path.nodes[1].encrypted_path_secret.resize(n - n / 2);
         return encode(path);
       },
       decodes(decode_update_path), DecodeReason::too_many_elements},
      {"bytes of a leaf node", kMaxLeafNodeSize,
       [](std::size_t n) {
         LeafNode leaf;
         leaf.extensions.push_back(Extension{0x0a0a, Bytes(n, 0)});
         // Encodes once with n data bytes to learn what everything else costs, then shrinks the
         // data so the leaf comes to n bytes; with an overhead of 20 and n of 100, the data
         // becomes 80 bytes.
         const std::size_t overhead = encode(leaf).size() - n;
         leaf.extensions[0].extension_data.resize(n - overhead);
         return encode(leaf);
       },
       decodes(decode_leaf_node), DecodeReason::too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bound itself must decode and bound + 1 must fail with the case's reason, which pins each
    // limit to an exact value.
    EXPECT_TRUE(meets(c.decodes(c.encode(c.bound)), Verdict::accepted()));
    EXPECT_TRUE(meets(c.decodes(c.encode(c.bound + 1)), c.beyond));
  }
}

// By-reference proposals are a few bytes on the wire and hundreds in memory:
// a commit of many of them runs out of decode budget long before it could
// cost hundreds of megabytes, while a commit of an honest size decodes.
TEST(MessagesHostile, TinyEntriesRunOutOfDecodeBudget) {
  // Builds a commit of count entries of two bytes each, followed by a byte marking that there is
  // no path.
  auto commit_with_refs = [](std::size_t count) {
    codec::Writer w;
    w.vector([&](codec::Writer& body) {
      for (std::size_t i = 0; i < count; ++i) {
        body.u8(2);  // by reference
        body.u8(0);  // an empty reference
      }
    });
    w.u8(0);  // no path
    return w.take();
  };
  // 10,000 references, about 20,000 bytes on the wire, stay within the budget and decode.
  EXPECT_TRUE(decode_commit(commit_with_refs(10'000)).ok());
  // A list of exactly kMaxCommitProposals entries is refused with budget_spent rather than
  // too_many_elements, so the memory charged per reference stops it before the count cap does.
  EXPECT_TRUE(meets(decode_commit(commit_with_refs(kMaxCommitProposals)), DecodeReason::budget_spent));
}

}  // namespace
}  // namespace mls
