// PrivateMessage protection with fresh secrets: round trips with padding,
// ratchet selection, replay, membership checks before any key is used, and
// each broken part of a message or its plaintext making unprotect fail.

#include "mls/framing/private_protection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mls/codec/reasons.h"
#include "mls/framing/content_auth.h"
#include "framing_test_support.h"
#include "reasons.h"
#include "sender_data.h"
#include "mls/schedule/message_keys.h"
#include "mls/schedule/reasons.h"
#include "mls/testing/verdict.h"

namespace mls::framing {
namespace {

using namespace testing;
using mls::testing::FixtureReason;
using mls::testing::meets;
using mls::testing::Verdict;
using namespace tree::literals;

// Trees get this many leaves unless a test asks for another count. Valid leaves are 0 to 3,
// kSender (leaf 2) is one of them, and leaf index 4 is the first one outside.
constexpr std::uint32_t kLeafCount = 4;
constexpr tree::LeafIndex kSender{2};

// Each test gets fresh signature keys and random secrets. Sender and receiver build separate
// SecretTrees from the same encryption_secret, so they derive identical keys while each spends
// generations on its own.
class PrivateProtection : public ::testing::Test {
 protected:
  // Each call starts a new tree at generation 0 on every ratchet. A test that reuses one tree sees
  // its generations advance.
  schedule::SecretTree tree(std::uint32_t leaf_count = kLeafCount) {
    auto t = schedule::SecretTree::create(encryption_secret, leaf_count);
    EXPECT_TRUE(t.ok());
    return std::move(*t);
  }

  // Signs the body as private-message content from `leaf`. A commit then gets a 32-byte
  // confirmation tag of 0xc0 bytes, since protect_private refuses a commit whose tag is empty.
  AuthenticatedContent signed_content(ContentBody body, tree::LeafIndex leaf = kSender) {
    auto out = sign_content(WireFormat::mls_private_message, framed(context, Sender::member(leaf), std::move(body)),
                            context, keys.private_key.view());
    EXPECT_TRUE(out.ok());
    if (out->content.content_type() == ContentType::commit) out->auth.confirmation_tag = Bytes(32, 0xc0);
    return *out;
  }

  // Opens with the fixture's context and sender data secret, resolves the signer to the fixture's
  // public key, and spends the matching key in `receiver`.
  Result<AuthenticatedContent> open(const PrivateMessage& msg, schedule::SecretTree& receiver) {
    return unprotect_private(msg, context, receiver, sender_data_secret, member_key(keys.public_key));
  }

  // Encrypts `plaintext` as the content of a message from kSender, bypassing
  // the checks of protect_private.
  PrivateMessage seal_raw(schedule::SecretTree& sender, ContentType type, const Bytes& plaintext) {
    // The ciphertext and the encrypted sender data start empty and are filled in below.
    PrivateMessage msg{context.group_id, context.epoch, type, authenticated_data(), {}, {}};
    // Application content uses the application ratchet and every other type uses the handshake
    // ratchet, the same split that ContentTypeSelectsTheRatchet checks.
    const auto kind =
        type == ContentType::application ? schedule::RatchetKind::application : schedule::RatchetKind::handshake;
    // Spends kSender's next generation, which is 0 on a fresh tree; the receiver's fresh tree has
    // the same generation 0.
    auto key = sender.next_key(kSender, kind);
    EXPECT_TRUE(key.ok());
    // The guard alters the nonce used for the content. The same guard travels in the sender data
    // so the receiver can apply it too.
    const schedule::ReuseGuard guard{1, 2, 3, 4};
    // The content AAD binds the group id, epoch, type and authenticated data, so changing any of
    // them breaks content decryption.
    const PrivateContentAAD aad{msg.group_id, msg.epoch, type, msg.authenticated_data};
    // The plaintext is sealed as given, without encoding, so tests can feed bytes that
    // protect_private would never produce.
    msg.ciphertext = *crypto::aead_seal(key->key.view(), schedule::apply_reuse_guard(key->nonce, guard).view(),
                                        encode(aad), plaintext);
    // Sender data is sealed last because its key and nonce are derived from the content
    // ciphertext.
    msg.encrypted_sender_data = *seal_sender_data(sender_data_secret, {msg.group_id, msg.epoch, type},
                                                  SenderData{kSender, key->generation, guard}, msg.ciphertext);
    return msg;
  }

  GroupContext context = group_context(3);
  crypto::SignatureKeyPair keys = signature_keys();
  // Both secrets are exactly kHashSize long, the only length seal_sender_data and open_sender_data
  // accept.
  Bytes encryption_secret = random_bytes(crypto::kHashSize);
  Bytes sender_data_secret = random_bytes(crypto::kHashSize);
};

// For each content type, padding adds exactly its own byte count to the ciphertext: if padding 0
// gives N bytes, padding 100 gives N + 100. Every message must also survive wire encoding and open
// to the original content.
TEST_F(PrivateProtection, EveryContentTypeRoundTripsWithPadding) {
  for (const auto& body : {application_body(), proposal_body(), commit_body()}) {
    const AuthenticatedContent content = signed_content(body);
    // Set by the padding-0 case, which runs first for each body; the later padding sizes are
    // compared against it.
    std::size_t unpadded = 0;
    for (const std::size_t padding : {std::size_t{0}, std::size_t{1}, std::size_t{100}, kMaxPadding}) {
      SCOPED_TRACE(std::to_string(body.index()) + " padded by " + std::to_string(padding));
      // Fresh trees for each message keep sender and receiver both at generation 0.
      auto sender = tree();
      auto msg = protect_private(content, sender, sender_data_secret, padding);
      ASSERT_TRUE(msg.ok()) << msg.error();
      if (padding == 0) unpadded = msg->ciphertext.size();
      EXPECT_EQ(msg->ciphertext.size(), unpadded + padding);
      auto decoded = decode_private_message(encode(*msg));
      ASSERT_TRUE(decoded.ok());
      auto receiver = tree();
      auto opened = open(*decoded, receiver);
      ASSERT_TRUE(opened.ok()) << opened.error();
      EXPECT_EQ(*opened, content);
    }
  }
}

// One sender tree serves all five sends. Application messages take generations 0, 1 and 2 on their
// ratchet, while the proposal and the commit take handshake generations 0 and 1, so the two
// ratchets advance independently.
TEST_F(PrivateProtection, ContentTypeSelectsTheRatchet) {
  auto sender = tree();
  const struct {
    ContentBody body;
    std::uint32_t generation;
  } sends[] = {{application_body(), 0},
               {application_body(), 1},
               {proposal_body(), 0},
               {commit_body(), 1},
               {application_body(), 2}};
  for (const auto& s : sends) {
    auto msg = protect_private(signed_content(s.body), sender, sender_data_secret);
    ASSERT_TRUE(msg.ok());
    // Reading only the sender data shows the chosen leaf and generation without spending a
    // receiver key.
    auto data = open_sender_data(sender_data_secret, {msg->group_id, msg->epoch, msg->content_type},
                                 msg->encrypted_sender_data, msg->ciphertext);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data->leaf_index, kSender);
    EXPECT_EQ(data->generation, s.generation);
  }
}

TEST_F(PrivateProtection, ReplayFailsBecauseTheKeyIsConsumed) {
  auto sender = tree();
  auto receiver = tree();
  // `first` uses application generation 0 and `second` uses generation 1.
  auto first = protect_private(signed_content(application_body()), sender, sender_data_secret);
  auto second = protect_private(signed_content(application_body()), sender, sender_data_secret);
  ASSERT_TRUE(first.ok() && second.ok());
  // Out of order is fine once; again is not.
  EXPECT_TRUE(open(*second, receiver).ok());
  EXPECT_TRUE(open(*first, receiver).ok());
  EXPECT_TRUE(meets(open(*first, receiver), ScheduleReason::generation_used));
  EXPECT_TRUE(meets(open(*second, receiver), ScheduleReason::generation_used));
}

// The failing membership lookup must come before the content key is taken, because the same
// message then opens on the same receiver once the lookup is valid.
TEST_F(PrivateProtection, NonMemberSenderDoesNotSpendTheKey) {
  auto sender = tree();
  auto receiver = tree();
  auto msg = protect_private(signed_content(proposal_body()), sender, sender_data_secret);
  ASSERT_TRUE(msg.ok());
  EXPECT_TRUE(
      meets(unprotect_private(*msg, context, receiver, sender_data_secret, no_member()), FixtureReason::blank_leaf));
  EXPECT_TRUE(open(*msg, receiver).ok());
}

TEST_F(PrivateProtection, SenderOutsideTheTreeFails) {
  // The sender's tree has 8 leaves so leaf 6 can send. The receiver shares the sender data secret
  // and decrypts the sender data, but leaf 6 lies beyond its 4-leaf tree.
  auto sender = tree(8);
  auto receiver = tree(kLeafCount);
  auto msg = protect_private(signed_content(application_body(), 6_leaf), sender, sender_data_secret);
  ASSERT_TRUE(msg.ok());
  EXPECT_TRUE(meets(open(*msg, receiver), FramingReason::sender_outside));
}

TEST_F(PrivateProtection, BrokenMessagesFail) {
  // Holds everything unprotect_private takes besides the receiver tree, so one mutation can reach
  // any of it.
  struct Inputs {
    PrivateMessage msg;
    GroupContext context;
    Bytes sender_data_secret;
    MemberKeyLookup lookup;
  };
  const crypto::SignatureKeyPair other = signature_keys();
  // The sender data AAD holds the group id, epoch and content type, and its key comes from the
  // start of the ciphertext, so changes to those fail at the sender data. Flipping a middle byte
  // or adding authenticated data leaves the sender data readable, so those fail at the content. A
  // context from another epoch still decrypts, because decryption reads the message's own epoch,
  // but the signature check then fails.
  const struct {
    const char* name;
    std::function<void(Inputs&)> mutate;
    Verdict verdict;
  } cases[] = {
      {"flipped ciphertext", [](Inputs& in) { in.msg.ciphertext[in.msg.ciphertext.size() / 2] ^= 1; },
       FramingReason::content_undecryptable},
      // The sender data key comes from the ciphertext's first bytes.
      {"truncated ciphertext", [](Inputs& in) { in.msg.ciphertext.resize(10); },
       FramingReason::sender_data_undecryptable},
      {"empty ciphertext", [](Inputs& in) { in.msg.ciphertext.clear(); }, FramingReason::sender_data_undecryptable},
      {"flipped sender data", [](Inputs& in) { in.msg.encrypted_sender_data[0] ^= 1; },
       FramingReason::sender_data_undecryptable},
      {"changed authenticated data", [](Inputs& in) { in.msg.authenticated_data.push_back(1); },
       FramingReason::content_undecryptable},
      {"changed epoch", [](Inputs& in) { in.msg.epoch += 1; }, FramingReason::sender_data_undecryptable},
      {"changed group id", [](Inputs& in) { in.msg.group_id.push_back(1); }, FramingReason::sender_data_undecryptable},
      {"changed content type", [](Inputs& in) { in.msg.content_type = ContentType::proposal; },
       FramingReason::sender_data_undecryptable},
      {"wrong sender data secret", [](Inputs& in) { in.sender_data_secret[0] ^= 1; },
       FramingReason::sender_data_undecryptable},
      {"empty sender data secret", [](Inputs& in) { in.sender_data_secret.clear(); },
       FramingReason::sender_data_secret_size},
      {"context of another epoch", [](Inputs& in) { in.context.epoch += 1; }, FramingReason::signature},
      {"wrong signature key", [&other](Inputs& in) { in.lookup = member_key(other.public_key); },
       FramingReason::signature},
      {"blank sender leaf", [](Inputs& in) { in.lookup = no_member(); }, FixtureReason::blank_leaf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh trees for each case put every message at generation 0 on both sides, so no case spends
    // a key that another case needs.
    auto sender = tree();
    auto msg = protect_private(signed_content(application_body()), sender, sender_data_secret);
    ASSERT_TRUE(msg.ok());
    // Starts from the exact inputs that produced the message, so only the mutation differs.
    Inputs in{*msg, context, sender_data_secret, member_key(keys.public_key)};
    c.mutate(in);
    auto receiver = tree();
    EXPECT_TRUE(meets(unprotect_private(in.msg, in.context, receiver, in.sender_data_secret, in.lookup), c.verdict));
  }
}

// seal_raw skips protect_private, so each plaintext reaches the receiver's parser under a valid
// encryption and only the parse decides the verdict.
TEST_F(PrivateProtection, PlaintextIsParsedStrictly) {
  const AuthenticatedContent app = signed_content(application_body());
  const AuthenticatedContent commit = signed_content(commit_body());
  // Valid application content with zero padding. Bytes after the encoded auth are padding and must
  // all be zero, so appending {0, 0, 0} is accepted while {0, 1, 0} is not.
  const Bytes app_plain = encode(PrivateMessageContent{app.content.content, app.auth, 0});
  const auto with = [](Bytes b, std::initializer_list<std::uint8_t> tail) {
    b.insert(b.end(), tail);
    return b;
  };
  // A commit's auth data with its confirmation tag removed. The receiver must refuse it after
  // decryption, just as protect_private refuses it before sealing.
  FramedContentAuthData no_tag = commit.auth;
  no_tag.confirmation_tag.clear();
  // Dropping the last byte cuts into the encoded auth data. Application content sealed under the
  // proposal type fails to decode.
  const struct {
    const char* name;
    ContentType type;
    Bytes plaintext;
    Verdict verdict;
  } cases[] = {
      {"zero padding", ContentType::application, with(app_plain, {0, 0, 0}), Verdict::accepted()},
      {"non-zero padding", ContentType::application, with(app_plain, {0, 1, 0}), DecodeReason::nonzero_padding},
      {"truncated auth", ContentType::application, Bytes(app_plain.begin(), app_plain.end() - 1),
       DecodeReason::truncated},
      {"commit with empty confirmation tag", ContentType::commit,
       encode(PrivateMessageContent{commit.content.content, no_tag, 0}), FramingReason::missing_confirmation_tag},
      {"content of another type", ContentType::proposal, app_plain, DecodeReason::unknown_value},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sender = tree();
    auto receiver = tree();
    EXPECT_TRUE(meets(open(seal_raw(sender, c.type, c.plaintext), receiver), c.verdict));
  }
}

// Every refused call below uses the same sender tree. The final check, that the first accepted
// proposal still gets handshake generation 0, shows that none of the refusals spent a key.
TEST_F(PrivateProtection, ProtectRefusesBadInputWithoutSpendingAKey) {
  auto sender = tree();
  AuthenticatedContent commit_without_tag = signed_content(commit_body());
  commit_without_tag.auth.confirmation_tag.clear();
  AuthenticatedContent public_signed = signed_content(proposal_body());
  // Changed after signing, so the content claims the public wire format inside a private protect
  // call.
  public_signed.wire_format = WireFormat::mls_public_message;
  AuthenticatedContent external = signed_content(proposal_body());
  // Changed after signing to an external sender, and an external sender may not send a
  // PrivateMessage.
  external.content.sender = Sender::external(0);

  EXPECT_TRUE(
      meets(protect_private(commit_without_tag, sender, sender_data_secret), FramingReason::missing_confirmation_tag));
  EXPECT_TRUE(meets(protect_private(public_signed, sender, sender_data_secret), FramingReason::wrong_wire_format));
  EXPECT_TRUE(meets(protect_private(external, sender, sender_data_secret), FramingReason::private_from_non_member));
  EXPECT_TRUE(meets(protect_private(signed_content(proposal_body()), sender, sender_data_secret, kMaxPadding + 1),
                    FramingReason::padding_too_large));
  // A 16-byte secret fails the kHashSize length check.
  EXPECT_TRUE(meets(protect_private(signed_content(proposal_body()), sender, Bytes(16, 1)),
                    FramingReason::sender_data_secret_size));
  // Leaf index 4 is one past the last leaf of the 4-leaf tree.
  EXPECT_TRUE(
      meets(protect_private(signed_content(proposal_body(), tree::LeafIndex{kLeafCount}), sender, sender_data_secret),
            FramingReason::sender_outside));

  auto msg = protect_private(signed_content(proposal_body()), sender, sender_data_secret);
  ASSERT_TRUE(msg.ok());
  auto data = open_sender_data(sender_data_secret, {msg->group_id, msg->epoch, msg->content_type},
                               msg->encrypted_sender_data, msg->ciphertext);
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data->generation, 0u);
}

}  // namespace
}  // namespace mls::framing
