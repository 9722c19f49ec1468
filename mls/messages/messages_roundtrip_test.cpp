// Shapes the vectors do not exercise: x509 credentials, non-member senders,
// resumption PSKs, padding, the well-known extension payloads, and which
// optional parts the signing inputs carry.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mls/messages/leaf_node.h"
#include "message_vector_fields.h"
#include "mls/messages/private_message.h"
#include "mls/messages/public_message.h"
#include "mls/messages/well_known_extensions.h"

namespace mls {
namespace {

using namespace tree::literals;

// Encodes through testing::bytes_of, decodes with the given function and requires equality, so a
// field the codec drops or misreads fails here; a decode error puts its reason into the failure
// message.
template <class T>
::testing::AssertionResult round_trips(const T& value, Result<T> (*decode)(BytesView)) {
  const Bytes bytes = testing::bytes_of(value);
  auto decoded = decode(bytes);
  if (!decoded) return ::testing::AssertionFailure() << decoded.error();
  if (!(*decoded == value)) return ::testing::AssertionFailure() << "decoded value differs";
  return ::testing::AssertionSuccess();
}

// Builds a leaf of the given source with only the optional part that source encodes set: a
// lifetime for key_package, a parent hash for commit; the other fields hold fixed filler bytes.
LeafNode sample_leaf(LeafNodeSource source) {
  LeafNode leaf;
  leaf.encryption_key = Bytes(32, 0xe1);
  leaf.signature_key = Bytes(32, 0x51);
  leaf.credential = Credential::basic(to_bytes("alice"));
  leaf.capabilities.versions = {1};
  leaf.capabilities.cipher_suites = {1, 0x0a0a};
  leaf.leaf_node_source = source;
  if (source == LeafNodeSource::key_package) leaf.lifetime = {10, 20};
  if (source == LeafNodeSource::commit) leaf.parent_hash = Bytes(32, 0x9a);
  leaf.extensions = {{0x0a0a, {1, 2, 3}}};
  leaf.signature = Bytes(64, 0x5e);
  return leaf;
}

// Uses a fixed group id, epoch 7 and one byte of authenticated data around the sender and body, so
// cases differ only where they are meant to.
FramedContent sample_content(Sender sender, ContentBody body) {
  FramedContent content;
  content.group_id = to_bytes("group");
  content.epoch = 7;
  content.sender = sender;
  content.authenticated_data = {0xaa};
  content.content = std::move(body);
  return content;
}

PublicMessage sample_public(Sender sender, ContentBody body) {
  PublicMessage msg;
  msg.content = sample_content(sender, std::move(body));
  msg.auth.signature = Bytes(64, 0x5e);
  // Tags are filled only where the message shape calls for them: a confirmation tag for commit
  // content and a membership tag for member senders.
  if (msg.content.content_type() == ContentType::commit) msg.auth.confirmation_tag = Bytes(32, 0xc7);
  if (sender.sender_type == SenderType::member) msg.membership_tag = Bytes(32, 0x3a);
  return msg;
}

TEST(MessagesRoundTrip, ConstructedValuesRoundTrip) {
  // An X509 credential of two short certificates, so the certificate list holds more than one
  // entry.
  const Credential x509{X509Credential{{Bytes{0x30, 0x01}, Bytes{0x30, 0x02, 0x03}}}};
  PreSharedKeyID resumption;
  resumption.psk_type = PskType::resumption;
  resumption.usage = ResumptionPskUsage::branch;
  resumption.psk_group_id = to_bytes("old group");
  resumption.psk_epoch = 42;
  resumption.psk_nonce = Bytes(32, 0x11);
  // with_path and without_path cover both states of the optional path_secret.
  GroupSecrets with_path;
  with_path.joiner_secret = Secret(Bytes(32, 0x01));
  with_path.path_secret = Secret(Bytes(32, 0x02));
  with_path.psks = {resumption};
  GroupSecrets without_path;
  without_path.joiner_secret = Secret(Bytes(32, 0x03));
  Commit commit_with_path;
  // Mixes an inline proposal with a 32-byte reference to cover both ProposalOrRef forms.
  commit_with_path.proposals = {ProposalOrRef{Proposal{RemoveProposal{3_leaf}}}, ProposalOrRef{ProposalRef(32, 0x77)}};
  // The path has one node with one ciphertext, the smallest non-empty shape.
  commit_with_path.path = UpdatePath{sample_leaf(LeafNodeSource::commit),
                                     {UpdatePathNode{Bytes(32, 0x01), {HPKECiphertext{Bytes(32, 2), Bytes(48, 3)}}}}};
  const Proposal add{AddProposal{KeyPackage{1, 1, Bytes(32, 4), sample_leaf(LeafNodeSource::key_package), {}, {9}}}};

  struct Case {
    const char* name;
    std::function<::testing::AssertionResult()> check;
  };
  // Each check is a lambda, so the cases share the values above and each one is reported on its
  // own.
  const Case cases[] = {
      {"x509 external sender",
       [&] { return round_trips(ExternalSenders{{Bytes(32, 1), x509}}, &decode_external_senders); }},
      {"leaf node with update source",
       [&] { return round_trips(sample_leaf(LeafNodeSource::update), &decode_leaf_node); }},
      {"resumption psk", [&] { return round_trips(resumption, &decode_pre_shared_key_id); }},
      {"group secrets with path secret", [&] { return round_trips(with_path, &decode_group_secrets); }},
      {"group secrets without path secret", [&] { return round_trips(without_path, &decode_group_secrets); }},
      {"commit with path and reference", [&] { return round_trips(commit_with_path, &decode_commit); }},
      {"external sender proposal",
       [&] { return round_trips(sample_public(Sender::external(2), add), &decode_public_message); }},
      {"new member proposal",
       [&] {
         return round_trips(sample_public(Sender::of_type(SenderType::new_member_proposal), add),
                            &decode_public_message);
       }},
      {"new member commit",
       [&] {
         return round_trips(sample_public(Sender::of_type(SenderType::new_member_commit), commit_with_path),
                            &decode_public_message);
       }},
      {"member commit",
       [&] { return round_trips(sample_public(Sender::member(5_leaf), commit_with_path), &decode_public_message); }},
      {"sender data", [&] { return round_trips(SenderData{3_leaf, 9, {1, 2, 3, 4}}, &decode_sender_data); }},
      {"sender data aad",
       [&] { return round_trips(SenderDataAAD{{1}, 2, ContentType::commit}, &decode_sender_data_aad); }},
      {"private content aad",
       [&] {
         return round_trips(PrivateContentAAD{{1}, 2, ContentType::proposal, {5, 6}}, &decode_private_content_aad);
       }},
      {"application id", [&] { return round_trips(ApplicationId{to_bytes("app")}, &decode_application_id); }},
      {"required capabilities",
       [&] { return round_trips(RequiredCapabilities{{kExtensionExternalSenders}, {7}, {1, 2}},
                                &decode_required_capabilities); }},
      {"external pub", [&] { return round_trips(ExternalPub{Bytes(32, 8)}, &decode_external_pub); }},
      {"last resort", [&] { return round_trips(LastResort{}, &decode_last_resort); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.check());
  }
}

TEST(MessagesRoundTrip, PrivateMessageContentKeepsPaddingForEveryContentType) {
  Commit commit;
  commit.proposals = {ProposalOrRef{Proposal{RemoveProposal{1_leaf}}}};
  const ContentBody bodies[] = {ApplicationData{to_bytes("hello")}, Proposal{RemoveProposal{2_leaf}}, commit};
  for (const auto& body : bodies) {
    // Padding of 0, 1 and 100 bytes is tried with every content type; the length must come back
    // exactly, although the decoder is given the type but not the padding length.
    for (std::size_t padding : {0u, 1u, 100u}) {
      PrivateMessageContent content{body, {Bytes(64, 0x5e), {}}, padding};
      // The type is taken from the body, because the decoder needs it passed in separately.
      const ContentType type = content_type_of(body);
      // Commit content needs a confirmation tag; the hostile test refuses commit content without
      // one as truncated.
      if (type == ContentType::commit) content.auth.confirmation_tag = Bytes(32, 0xc7);
      auto decoded = decode_private_message_content(encode(content), type);
      ASSERT_TRUE(decoded.ok()) << decoded.error();
      // Comparing the whole content covers the body, the auth and the padding together.
      EXPECT_EQ(*decoded, content);
    }
  }
}

TEST(MessagesRoundTrip, RatchetTreeEncodingDropsTrailingBlanks) {
  const Node leaf{sample_leaf(LeafNodeSource::update)};
  // Three nodes ending in two blanks must encode like the single leaf, and decoding returns the
  // trimmed tree, so trailing blanks are not kept.
  const RatchetTree full = {leaf, std::nullopt, std::nullopt};
  const RatchetTree trimmed = {leaf};
  EXPECT_EQ(encode(full), encode(trimmed));
  auto decoded = decode_ratchet_tree(encode(full));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, trimmed);

  // make_extension applies the same trimming when it wraps a tree as a ratchet tree extension.
  const Extension ext = make_extension(full);
  EXPECT_EQ(ext.extension_type, kExtensionRatchetTree);
  EXPECT_EQ(ext.extension_data, encode(trimmed));
}

TEST(MessagesRoundTrip, FramedContentTbsCarriesContextForMemberAndNewMemberCommitOnly) {
  // Only group_id is set and the other fields keep their defaults, which is enough because the
  // test compares bytes, not meaning.
  GroupContext context;
  context.group_id = to_bytes("group");
  const Bytes context_bytes = encode(context);
  // Only member and new_member_commit senders get the GroupContext appended to the signing input;
  // external and new_member_proposal senders sign without it.
  const struct {
    Sender sender;
    bool has_context;
  } cases[] = {
      {Sender::member(1_leaf), true},
      {Sender::of_type(SenderType::new_member_commit), true},
      {Sender::external(0), false},
      {Sender::of_type(SenderType::new_member_proposal), false},
  };
  for (const auto& c : cases) {
    const FramedContent content = sample_content(c.sender, ApplicationData{{1}});
    Bytes expected = {0x00, 0x01, 0x00, 0x01};  // mls10, mls_public_message
    const Bytes content_bytes = encode(content);
    expected.insert(expected.end(), content_bytes.begin(), content_bytes.end());
    // The context bytes go last, after the content.
    if (c.has_context) expected.insert(expected.end(), context_bytes.begin(), context_bytes.end());
    // A mismatch prints the sender type as an integer, so the failing case is visible.
    EXPECT_EQ(framed_content_tbs(WireFormat::mls_public_message, content, context), expected)
        << "sender type " << static_cast<int>(c.sender.sender_type);
  }
}

TEST(MessagesRoundTrip, LeafNodeTbsCarriesGroupAndIndexExceptForKeyPackages) {
  for (auto source : {LeafNodeSource::key_package, LeafNodeSource::update, LeafNodeSource::commit}) {
    const LeafNode leaf = sample_leaf(source);
    // For a key package leaf, the group id and leaf index must not change the TBS at all; for the
    // other sources they must.
    const Bytes without = leaf_node_tbs(leaf, {}, 0_leaf);
    const Bytes with = leaf_node_tbs(leaf, to_bytes("group"), 3_leaf);
    // Comparing the equality flag with the source test covers both directions in one expectation.
    EXPECT_EQ(without == with, source == LeafNodeSource::key_package) << static_cast<int>(source);
  }
}

}  // namespace
}  // namespace mls
