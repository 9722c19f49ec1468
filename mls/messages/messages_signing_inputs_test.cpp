// The to-be-signed and to-be-hashed encodings must be byte exact, or the
// signatures, MACs and transcript hashes of the vectors would not match. The
// checks use OpenSSL directly so they depend on nothing but this library.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <memory>
#include <string>

#include "mls/messages/key_package.h"
#include "mls/messages/leaf_node.h"
#include "mls/messages/mls_message.h"
#include "mls/messages/public_message.h"
#include "mls/messages/transcript_inputs.h"
#include "mls/messages/tree_nodes.h"
#include "mls/testing/vectors.h"

namespace mls {
namespace {

// Returns false when OpenSSL cannot build the key or the context, as well as on a bad signature,
// so a malformed key shows up as a failed check; the unique_ptr deleters free both objects on
// every return path.
bool ed25519_verify(BytesView public_key, BytesView message, BytesView signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// VerifyWithLabel: the signature covers SignContent { label<V>, content<V> }.
bool verify_with_label(BytesView public_key, const std::string& label, BytesView content, BytesView signature) {
  // Both the label and the content carry the codec's opaque length prefix, written by the
  // library's own Writer so the prefix matches the messages under test.
  codec::Writer w;
  w.opaque(to_bytes("MLS 1.0 " + label));
  w.opaque(content);
  return ed25519_verify(public_key, w.bytes(), signature);
}

// Hashes a followed by b, the shape each transcript hash step takes: the previous hash
// concatenated with the new input.
Bytes sha256(BytesView a, BytesView b) {
  Bytes joined(a.begin(), a.end());
  joined.insert(joined.end(), b.begin(), b.end());
  Bytes out(32);
  unsigned int size = 0;
  // EXPECT is used rather than ASSERT, since an ASSERT cannot return from a function that yields
  // Bytes.
  EXPECT_EQ(EVP_Digest(joined.data(), joined.size(), out.data(), &size, EVP_sha256(), nullptr), 1);
  return out;
}

Bytes hmac_sha256(BytesView key, BytesView data) {
  Bytes out(32);
  unsigned int size = 0;
  EXPECT_NE(HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &size),
            nullptr);
  return out;
}

void expect_key_package_signatures(const KeyPackage& kp) {
  const Bytes& key = kp.leaf_node.signature_key;
  EXPECT_TRUE(verify_with_label(key, "KeyPackageTBS", key_package_tbs(kp), kp.signature));
  // An empty group id and index zero are passed because leaf_node_tbs leaves them out for key
  // package leaves.
  EXPECT_TRUE(verify_with_label(key, "LeafNodeTBS", leaf_node_tbs(kp.leaf_node, {}, tree::LeafIndex{}),
                                kp.leaf_node.signature));
}

TEST(MessagesSigningInputs, LeafNodeTbsOfEveryTreeLeafVerifies) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "tree-validation.json");
  for (const auto& v : vectors) {
    const Bytes group_id = testing::hex(v["group_id"]);
    auto tree = decode_ratchet_tree(testing::hex(v["tree"]));
    ASSERT_TRUE(tree.ok());
    // Leaves sit at even node indices, so node i is leaf i / 2; for example, node 6 is leaf 3.
    for (std::size_t i = 0; i < tree->size(); i += 2) {
      // A blank leaf has no signature to check.
      if (!(*tree)[i]) continue;
      // Parents at leaf positions are refused when decoding, so an even position holds a LeafNode
      // and get does not throw.
      const auto& leaf = std::get<LeafNode>((*tree)[i]->content);
      SCOPED_TRACE("leaf " + std::to_string(i / 2));
      EXPECT_TRUE(verify_with_label(leaf.signature_key, "LeafNodeTBS",
                                    leaf_node_tbs(leaf, group_id, tree::LeafIndex{static_cast<std::uint32_t>(i / 2)}),
                                    leaf.signature));
    }
  }
}

TEST(MessagesSigningInputs, KeyPackageTbsVerifies) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "passive-client-welcome.json");
  for (const auto& v : vectors) {
    auto msg = decode_mls_message(testing::hex(v["key_package"]));
    ASSERT_TRUE(msg.ok());
    // The KeyPackage signature and the LeafNode signature inside it are both checked with the
    // leaf's signature key.
    expect_key_package_signatures(std::get<KeyPackage>(msg->content));
  }
}

TEST(MessagesSigningInputs, FramedContentTbsAndTbmMatchProtectedMessages) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "message-protection.json");
  for (const auto& v : vectors) {
    // Only the context fields the vector provides are filled; the rest keep their defaults.
    GroupContext context;
    context.group_id = testing::hex(v["group_id"]);
    context.epoch = v["epoch"].get<std::uint64_t>();
    context.tree_hash = testing::hex(v["tree_hash"]);
    context.confirmed_transcript_hash = testing::hex(v["confirmed_transcript_hash"]);
    const Bytes signature_pub = testing::hex(v["signature_pub"]);
    const Bytes membership_key = testing::hex(v["membership_key"]);
    // The proposal and the commit public messages of each vector go through the same checks.
    for (const char* key : {"proposal_pub", "commit_pub"}) {
      SCOPED_TRACE(key);
      auto msg = decode_mls_message(testing::hex(v[key]));
      ASSERT_TRUE(msg.ok());
      const auto& pub = std::get<PublicMessage>(msg->content);
      EXPECT_TRUE(verify_with_label(signature_pub, "FramedContentTBS",
                                    framed_content_tbs(WireFormat::mls_public_message, pub.content, context),
                                    pub.auth.signature));
      // The membership tag is HMAC-SHA256 under the membership key over the to-be-MACed bytes.
      EXPECT_EQ(hmac_sha256(membership_key, framed_content_tbm(pub.content, pub.auth, context)), pub.membership_tag);
    }
  }
}

TEST(MessagesSigningInputs, TranscriptHashInputsMatch) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "transcript-hashes.json");
  for (const auto& v : vectors) {
    auto content = decode_authenticated_content(testing::hex(v["authenticated_content"]));
    ASSERT_TRUE(content.ok());
    // The confirmed hash chains from the earlier interim hash, and the new interim hash then
    // chains from the confirmed hash and the confirmation tag.
    const Bytes confirmed = sha256(testing::hex(v["interim_transcript_hash_before"]),
                                   confirmed_transcript_hash_input(*content));
    EXPECT_EQ(confirmed, testing::hex(v["confirmed_transcript_hash_after"]));
    EXPECT_EQ(sha256(confirmed, interim_transcript_hash_input(content->auth.confirmation_tag)),
              testing::hex(v["interim_transcript_hash_after"]));
    // The confirmation tag is the HMAC of the new confirmed hash under the confirmation key.
    EXPECT_EQ(hmac_sha256(testing::hex(v["confirmation_key"]), confirmed), content->auth.confirmation_tag);
  }
}

}  // namespace
}  // namespace mls
