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
#include "mls/messages/message_vector_fields.h"
#include "mls/messages/private_message.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/testing/vectors.h"

namespace mls {
namespace {

constexpr std::size_t kTruncatedEntries = 3;

TEST(MessagesHostile, TruncationAndTrailingBytesFail) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  for (std::size_t i = 0; i < kTruncatedEntries && i < vectors.size(); ++i) {
    for (const auto& field : testing::message_fields()) {
      SCOPED_TRACE("entry " + std::to_string(i) + " " + field.name);
      const Bytes data = testing::hex(vectors[i].at(field.name));
      for (std::size_t size = 0; size < data.size(); ++size) {
        EXPECT_FALSE(field.codec(BytesView(data).first(size)).ok()) << "accepted a prefix of " << size << " bytes";
      }
      Bytes longer = data;
      longer.push_back(0);
      EXPECT_FALSE(field.codec(longer).ok());
    }
  }
}

// Whatever a flipped byte does, decoding must not crash, and anything
// accepted must be the one canonical encoding of what was decoded.
TEST(MessagesHostile, FlippedBytesAreRefusedOrCanonical) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  for (const auto& field : testing::message_fields()) {
    SCOPED_TRACE(field.name);
    const Bytes data = testing::hex(vectors[0].at(field.name));
    for (std::size_t pos = 0; pos < data.size(); ++pos) {
      Bytes mutated = data;
      mutated[pos] ^= 0xff;
      auto re_encoded = field.codec(mutated);
      if (re_encoded.ok()) {
        EXPECT_EQ(to_hex(*re_encoded), to_hex(mutated)) << "flip at " << pos;
      }
    }
  }
}

using Accepts = std::function<bool(BytesView)>;

template <class T>
Accepts accepts(Result<T> (*decode)(BytesView)) {
  return [decode](BytesView data) { return decode(data).ok(); };
}

Accepts accepts_private_content(ContentType type) {
  return [type](BytesView data) { return decode_private_message_content(data, type).ok(); };
}

// A LeafNode with update source and every field empty.
const std::string kLeaf = "00" "00" "000100" "0000000000" "02" "00" "00";

struct HostileCase {
  const char* name;
  Accepts decode;
  std::string good_hex;  // a valid twin, so the failure is the mutation's
  std::string bad_hex;
};

TEST(MessagesHostile, MalformedValuesFail) {
  const std::string framed = "00" "0000000000000000";  // group_id, epoch
  const HostileCase cases[] = {
      {"unknown proposal type", accepts(&decode_proposal), "000300000002", "000800000002"},
      {"GREASE proposal type", accepts(&decode_proposal), "000300000002", "0a0a00000002"},
      {"reserved proposal type", accepts(&decode_proposal), "000300000002", "000000000002"},
      {"unknown ProposalOrRef type", accepts(&decode_proposal_or_ref), "0200", "0300"},
      {"unknown sender type", accepts(&decode_framed_content), framed + "0100000000" "00" "01" "00",
       framed + "0500000000" "00" "01" "00"},
      {"unknown content type in FramedContent", accepts(&decode_framed_content),
       framed + "0100000000" "00" "01" "00", framed + "0100000000" "00" "04" "00"},
      {"unknown content type in PrivateMessage", accepts(&decode_private_message), framed + "01" "00" "00" "00",
       framed + "04" "00" "00" "00"},
      {"unknown credential type", accepts(&decode_external_senders), "0400000100", "0400000300"},
      {"GREASE credential type", accepts(&decode_external_senders), "0400000100", "04000a0a00"},
      {"unknown leaf node source", accepts(&decode_leaf_node), kLeaf,
       "00" "00" "000100" "0000000000" "04" "00" "00"},
      {"half a uint16 in capabilities", accepts(&decode_leaf_node), "00" "00" "000100" "020001" "00000000" "02" "0000",
       "00" "00" "000100" "0100" "00000000" "02" "0000"},
      {"unknown psk type", accepts(&decode_pre_shared_key_id), "010000", "030000"},
      {"unknown resumption usage", accepts(&decode_pre_shared_key_id), "020100" "0000000000000000" "00",
       "020400" "0000000000000000" "00"},
      {"unknown node type", accepts(&decode_ratchet_tree), "0f0101" + kLeaf, "0f0103" + kLeaf},
      {"parent node at a leaf position", accepts(&decode_ratchet_tree), "0f0101" + kLeaf, "050102000000"},
      {"ratchet tree ending in a blank node", accepts(&decode_ratchet_tree), "0f0101" + kLeaf,
       "100101" + kLeaf + "00"},
      {"empty ratchet tree", accepts(&decode_ratchet_tree), "0f0101" + kLeaf, "00"},
      {"optional presence byte 2", accepts(&decode_commit), "0000", "0002"},
      {"non-zero padding", accepts_private_content(ContentType::application), "00000000", "00000001"},
      {"commit content without confirmation tag", accepts_private_content(ContentType::commit), "0000" "00" "00",
       "0000" "00"},
      {"non-empty last_resort", accepts(&decode_last_resort), "", "00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.decode(from_hex(c.good_hex)));
    EXPECT_FALSE(c.decode(from_hex(c.bad_hex)));
  }
}

TEST(MessagesHostile, MlsMessageHeaderFieldsAreChecked) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  const Bytes good = testing::hex(vectors[0]["mls_key_package"]);
  ASSERT_TRUE(decode_mls_message(good).ok());
  struct Patch {
    const char* name;
    std::size_t offset;
    std::uint8_t value;
  };
  const Patch patches[] = {
      {"version 2", 1, 2},
      {"reserved wire format", 3, 0},
      {"unknown wire format", 3, 6},
  };
  for (const auto& patch : patches) {
    SCOPED_TRACE(patch.name);
    Bytes bad = good;
    bad[patch.offset] = patch.value;
    EXPECT_FALSE(decode_mls_message(bad).ok());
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
    Accepts decodes;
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
       accepts(decode_group_context)},
      {"required capability types", kMaxCapabilityValues,
       [](std::size_t n) {
         RequiredCapabilities required;
         required.extension_types.assign(n, 0x0a0a);
         return encode(required);
       },
       accepts(decode_required_capabilities)},
      {"certificates of a chain", kMaxCertificateChain,
       [&](std::size_t n) {
         LeafNode leaf;
         leaf.credential = Credential{X509Credential{std::vector<Bytes>(n, one_byte)}};
         return encode(leaf);
       },
       accepts(decode_leaf_node)},
      {"nodes of an update path", kMaxTreeDepth,
       [](std::size_t n) {
         UpdatePath path;
         path.nodes.resize(n);
         return encode(path);
       },
       accepts(decode_update_path)},
      {"ciphertexts of an update path", kMaxTreeLeaves,
       [](std::size_t n) {
         UpdatePath path;
         path.nodes.resize(2);
         path.nodes[0].encrypted_path_secret.resize(n / 2);
         path.nodes[1].encrypted_path_secret.resize(n - n / 2);
         return encode(path);
       },
       accepts(decode_update_path)},
      {"bytes of a leaf node", kMaxLeafNodeSize,
       [](std::size_t n) {
         LeafNode leaf;
         leaf.extensions.push_back(Extension{0x0a0a, Bytes(n, 0)});
         const std::size_t overhead = encode(leaf).size() - n;
         leaf.extensions[0].extension_data.resize(n - overhead);
         return encode(leaf);
       },
       accepts(decode_leaf_node)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.decodes(c.encode(c.bound)));
    EXPECT_FALSE(c.decodes(c.encode(c.bound + 1)));
  }
}

// By-reference proposals are a few bytes on the wire and hundreds in memory:
// a commit of many of them runs out of decode budget long before it could
// cost hundreds of megabytes, while a commit of an honest size decodes.
TEST(MessagesHostile, TinyEntriesRunOutOfDecodeBudget) {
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
  EXPECT_TRUE(decode_commit(commit_with_refs(10'000)).ok());
  EXPECT_FALSE(decode_commit(commit_with_refs(kMaxCommitProposals)).ok());
}

}  // namespace
}  // namespace mls
