// message-protection.json: the given messages unprotect to the raw content,
// and content protected afresh round-trips.

#include <gtest/gtest.h>

#include <string>

#include "mls/crypto/suite.h"
#include "mls/framing/content_auth.h"
#include "framing_test_support.h"
#include "mls/framing/private_protection.h"
#include "mls/framing/public_protection.h"
#include "reasons.h"
#include "mls/messages/mls_message.h"
#include "mls/schedule/secret_tree.h"
#include "mls/testing/fixture_reason.h"
#include "mls/testing/vectors.h"
#include "mls/testing/verdict.h"

namespace mls::framing {
namespace {

using mls::testing::hex;

// The vectors' private messages come from leaf 1 of a two-leaf secret tree; vector_member answers
// for this leaf only.
constexpr tree::LeafIndex kSenderLeaf{1};
constexpr std::uint32_t kLeafCount = 2;

struct Kind {
  const char* name;
  ContentType type;
};
// Each vector names its fields after kind.name: the raw content under "proposal", the public
// message under "proposal_pub" and the private one under "proposal_priv".
constexpr Kind kKinds[] = {
    {"proposal", ContentType::proposal},
    {"commit", ContentType::commit},
    {"application", ContentType::application},
};

GroupContext context_of(const nlohmann::json& v) {
  GroupContext context;
  context.group_id = hex(v["group_id"]);
  context.epoch = v["epoch"].get<std::uint64_t>();
  context.tree_hash = hex(v["tree_hash"]);
  context.confirmed_transcript_hash = hex(v["confirmed_transcript_hash"]);
  return context;
}

// Application data is taken as raw bytes; proposals and commits are decoded so they can be
// re-encoded and signed. Decode errors pass through.
Result<ContentBody> body_of(ContentType type, const Bytes& raw) {
  switch (type) {
    case ContentType::application:
      return ContentBody{ApplicationData{raw}};
    case ContentType::proposal: {
      auto p = decode_proposal(raw);
      if (!p) return p.error();
      return ContentBody{std::move(*p)};
    }
    case ContentType::commit: {
      auto c = decode_commit(raw);
      if (!c) return c.error();
      return ContentBody{std::move(*c)};
    }
  }
  // Reached only for a content type value outside the three cases above.
  return fail(mls::testing::FixtureReason::unknown_content_type);
}

// The inverse of body_of: proposals and commits are re-encoded to compare with the vector's raw
// hex. Anything that is neither application data nor a proposal is read as a Commit.
Bytes raw_of(const ContentBody& body) {
  if (const auto* app = std::get_if<ApplicationData>(&body)) return app->data;
  if (const auto* proposal = std::get_if<Proposal>(&body)) return encode(*proposal);
  return encode(std::get<Commit>(body));
}

template <class T>
Result<T> message_as(const Bytes& encoded) {
  auto msg = decode_mls_message(encoded);
  if (!msg) return msg.error();
  if (const auto* inner = std::get_if<T>(&msg->content)) return *inner;
  return fail(mls::testing::FixtureReason::unexpected_wire_format);
}

// Each call builds a fresh tree from the vector's encryption_secret, so every user starts from the
// same untouched ratchets, even though protecting and unprotecting consume generations.
schedule::SecretTree secret_tree(const nlohmann::json& v) {
  auto tree = schedule::SecretTree::create(hex(v["encryption_secret"]), kLeafCount);
  EXPECT_TRUE(tree.ok());
  return std::move(*tree);
}

MemberKeyLookup vector_member(const nlohmann::json& v) {
  // Any leaf other than kSenderLeaf fails as a blank leaf, like a non-member.
  return [key = hex(v["signature_pub"])](tree::LeafIndex leaf) -> Result<Bytes> {
    if (leaf != kSenderLeaf) return fail(mls::testing::FixtureReason::blank_leaf);
    return key;
  };
}

TEST(FramingVectors, GivenPublicMessagesUnprotectToTheRawContent) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "message-protection.json");
  // Public fields may be missing or null and are then skipped, so checked counts them; the final
  // EXPECT_GT fails the test if no vector had any.
  std::size_t checked = 0;
  for (const auto& v : vectors) {
    const GroupContext context = context_of(v);
    for (const auto& kind : kKinds) {
      const std::string field = std::string(kind.name) + "_pub";
      if (!v.contains(field) || v[field].is_null()) continue;
      SCOPED_TRACE(field);
      ++checked;
      auto msg = message_as<PublicMessage>(hex(v[field]));
      ASSERT_TRUE(msg.ok()) << msg.error();
      // The fixed-key lookup answers for any sender, so only the membership tag and the signature
      // decide the outcome.
      auto content =
          unprotect_public(*msg, context, hex(v["membership_key"]), testing::sender_key(hex(v["signature_pub"])));
      ASSERT_TRUE(content.ok()) << content.error();
      EXPECT_EQ(content->content.content_type(), kind.type);
      EXPECT_EQ(raw_of(content->content.content), hex(v[kind.name]));
    }
  }
  EXPECT_GT(checked, 0u);
}

TEST(FramingVectors, GivenPrivateMessagesUnprotectToTheRawContent) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "message-protection.json");
  for (const auto& v : vectors) {
    const GroupContext context = context_of(v);
    for (const auto& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      // Unlike the public test, every kind must have a private field; a missing one fails instead
      // of being skipped.
      auto msg = message_as<PrivateMessage>(hex(v[std::string(kind.name) + "_priv"]));
      ASSERT_TRUE(msg.ok()) << msg.error();
      // A new tree for each message, so each one is opened against ratchets in their starting
      // state.
      auto tree = secret_tree(v);
      auto content = unprotect_private(*msg, context, tree, hex(v["sender_data_secret"]), vector_member(v));
      ASSERT_TRUE(content.ok()) << content.error();
      EXPECT_EQ(content->content.sender, Sender::member(kSenderLeaf));
      EXPECT_EQ(content->content.content_type(), kind.type);
      EXPECT_EQ(raw_of(content->content.content), hex(v[kind.name]));
    }
  }
}

TEST(FramingVectors, ContentProtectedAfreshRoundTrips) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "message-protection.json");
  for (const auto& v : vectors) {
    const GroupContext context = context_of(v);
    const Bytes signature_priv = hex(v["signature_priv"]);
    const Bytes membership_key = hex(v["membership_key"]);
    const Bytes sender_data_secret = hex(v["sender_data_secret"]);
    for (const auto& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      auto body = body_of(kind.type, hex(v[kind.name]));
      ASSERT_TRUE(body.ok()) << body.error();
      // Authenticated data is left empty here, unlike in the given messages, so the round trip
      // does not depend on the vector's own data.
      const FramedContent framed{context.group_id, context.epoch, Sender::member(kSenderLeaf), {}, *body};
      // A commit needs a tag of hash size; a MAC over a fixed string supplies one, since framing
      // checks only its presence and size.
      const Bytes confirmation_tag =
          kind.type == ContentType::commit ? crypto::mac(membership_key, to_bytes("tag")) : Bytes{};

      // Application data skips the public round trip, which the framing rules refuse.
      if (kind.type != ContentType::application) {
        auto signed_content = sign_content(WireFormat::mls_public_message, framed, context, signature_priv);
        ASSERT_TRUE(signed_content.ok()) << signed_content.error();
        // Set after signing: sign_content leaves the tag empty, and the signature still verifies
        // afterwards, so the tag lies outside the signed bytes.
        signed_content->auth.confirmation_tag = confirmation_tag;
        auto protected_msg = protect_public(*signed_content, context, membership_key);
        ASSERT_TRUE(protected_msg.ok()) << protected_msg.error();
        // Encoding to an MLSMessage and decoding it again runs the wire codec, not just the
        // in-memory struct.
        auto received = message_as<PublicMessage>(encode(MLSMessage{kProtocolVersionMls10, *protected_msg}));
        ASSERT_TRUE(received.ok());
        auto opened =
            unprotect_public(*received, context, membership_key, testing::sender_key(hex(v["signature_pub"])));
        ASSERT_TRUE(opened.ok()) << opened.error();
        EXPECT_EQ(*opened, *signed_content);
      }

      auto signed_content = sign_content(WireFormat::mls_private_message, framed, context, signature_priv);
      ASSERT_TRUE(signed_content.ok()) << signed_content.error();
      signed_content->auth.confirmation_tag = confirmation_tag;
      // Separate sender and receiver trees, both fresh from the same secret, as two members would
      // hold them.
      auto sender_tree = secret_tree(v);
      auto protected_msg = protect_private(*signed_content, sender_tree, sender_data_secret);
      ASSERT_TRUE(protected_msg.ok()) << protected_msg.error();
      auto received = message_as<PrivateMessage>(encode(MLSMessage{kProtocolVersionMls10, *protected_msg}));
      ASSERT_TRUE(received.ok());
      auto receiver_tree = secret_tree(v);
      auto opened = unprotect_private(*received, context, receiver_tree, sender_data_secret, vector_member(v));
      ASSERT_TRUE(opened.ok()) << opened.error();
      EXPECT_EQ(*opened, *signed_content);
    }
  }
}

// Refused on both sides, even when tag and signature are otherwise valid.
TEST(FramingVectors, ApplicationDataIsNeverAPublicMessage) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "message-protection.json");
  for (const auto& v : vectors) {
    const GroupContext context = context_of(v);
    const Bytes membership_key = hex(v["membership_key"]);
    // Valid member content in every respect except that it is application data framed for a public
    // message.
    const FramedContent framed{
        context.group_id, context.epoch, Sender::member(kSenderLeaf), {}, ApplicationData{hex(v["application"])}};

    EXPECT_TRUE(
        mls::testing::meets(sign_content(WireFormat::mls_public_message, framed, context, hex(v["signature_priv"])),
                            FramingReason::public_application));

    // Assembled by hand, bypassing sign_content and protect_public, so that unprotect_public
    // receives an application message whose signature and membership tag are both genuine.
    PublicMessage forged{framed, {}, {}};
    auto signature = crypto::sign_with_label(hex(v["signature_priv"]), "FramedContentTBS",
                                             framed_content_tbs(WireFormat::mls_public_message, framed, context));
    ASSERT_TRUE(signature.ok());
    forged.auth.signature = *signature;
    forged.membership_tag = crypto::mac(membership_key, framed_content_tbm(framed, forged.auth, context));
    // protect_public must refuse the same content even when it is handed an existing signature.
    EXPECT_TRUE(
        mls::testing::meets(protect_public(AuthenticatedContent{WireFormat::mls_public_message, framed, forged.auth},
                                           context, membership_key),
                            FramingReason::public_application));
    EXPECT_TRUE(mls::testing::meets(
        unprotect_public(forged, context, membership_key, testing::sender_key(hex(v["signature_pub"]))),
        FramingReason::public_application));
  }
}

}  // namespace
}  // namespace mls::framing
