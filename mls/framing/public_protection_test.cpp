// PublicMessage protection with fresh keys: every sender type round-trips,
// forbidden sender/content combinations are refused, and each broken part of
// a message makes unprotect fail.

#include "mls/framing/public_protection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mls/framing/content_auth.h"
#include "framing_test_support.h"
#include "reasons.h"
#include "mls/testing/fixture_reason.h"
#include "mls/testing/verdict.h"

namespace mls::framing {
namespace {

using namespace testing;
using mls::testing::FixtureReason;
using mls::testing::meets;
using mls::testing::Verdict;
using namespace tree::literals;

// Signs the content as public, gives a commit a 32-byte confirmation tag of 0xc0 bytes, and
// protects it with the fixture's membership key. Refusals from sign_content are returned as they
// are.
class PublicProtection : public ::testing::Test {
 protected:
  Result<PublicMessage> protect(const FramedContent& content) {
    auto signed_content = sign_content(WireFormat::mls_public_message, content, context, keys.private_key.view());
    if (!signed_content) return signed_content.error();
    if (content.content_type() == ContentType::commit) signed_content->auth.confirmation_tag = Bytes(32, 0xc0);
    return protect_public(*signed_content, context, membership_key);
  }

  GroupContext context = group_context(7);
  crypto::SignatureKeyPair keys = signature_keys();
  // A random key of exactly kHashSize, the only size protect_public and unprotect_public accept
  // for a member sender.
  Bytes membership_key = random_bytes(crypto::kHashSize);
};

// Each sender type goes through protect, wire encoding, decoding and unprotect. Only member
// senders get a membership tag, and the opened content must equal a freshly framed copy.
TEST_F(PublicProtection, EverySenderTypeRoundTrips) {
  const struct {
    const char* name;
    Sender sender;
    ContentBody body;
  } cases[] = {
      {"member proposal", Sender::member(2_leaf), proposal_body()},
      {"member commit", Sender::member(0_leaf), commit_body()},
      {"external proposal", Sender::external(1), proposal_body()},
      {"new member Add", Sender::of_type(SenderType::new_member_proposal), add_body()},
      {"new member commit", Sender::of_type(SenderType::new_member_commit), commit_body()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto msg = protect(framed(context, c.sender, c.body));
    ASSERT_TRUE(msg.ok()) << msg.error();
    EXPECT_EQ(msg->membership_tag.empty(), c.sender.sender_type != SenderType::member);
    auto decoded = decode_public_message(encode(*msg));
    ASSERT_TRUE(decoded.ok());
    auto opened = unprotect_public(*decoded, context, membership_key, sender_key(keys.public_key));
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened->content, framed(context, c.sender, c.body));
  }
}

// sign_content must refuse each combination. For the public wire format, unprotect_public must
// also refuse, with the same reason, a hand-built message that carries a valid signature and, for
// members, a valid tag.
TEST_F(PublicProtection, ForbiddenSenderAndContentCombinationsAreRefused) {
  const struct {
    const char* name;
    WireFormat wire_format;
    Sender sender;
    ContentBody body;
    FramingReason refusal;
  } cases[] = {
      {"public application", WireFormat::mls_public_message, Sender::member(0_leaf), application_body(),
       FramingReason::public_application},
      {"external commit sender", WireFormat::mls_public_message, Sender::external(0), commit_body(),
       FramingReason::external_not_proposal},
      {"external application", WireFormat::mls_private_message, Sender::external(0), application_body(),
       FramingReason::external_not_proposal},
      {"new member non-Add", WireFormat::mls_public_message, Sender::of_type(SenderType::new_member_proposal),
       proposal_body(), FramingReason::new_member_not_add},
      {"new member commit proposing", WireFormat::mls_public_message, Sender::of_type(SenderType::new_member_commit),
       proposal_body(), FramingReason::new_member_not_commit},
      {"private from external", WireFormat::mls_private_message, Sender::external(0), proposal_body(),
       FramingReason::private_from_non_member},
      {"private from new member", WireFormat::mls_private_message, Sender::of_type(SenderType::new_member_commit),
       commit_body(), FramingReason::private_from_non_member},
      {"welcome wire format", WireFormat::mls_welcome, Sender::member(0_leaf), proposal_body(),
       FramingReason::not_framed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FramedContent content = framed(context, c.sender, c.body);
    EXPECT_TRUE(meets(sign_content(c.wire_format, content, context, keys.private_key.view()), c.refusal));
    // Private and welcome cases only exercise signing, since unprotect_public takes only public
    // messages.
    if (c.wire_format != WireFormat::mls_public_message) continue;
    // A correctly signed and tagged message with the same content is refused too.
    PublicMessage msg{content, {}, {}};
    // Signing directly with the label skips sign_content's framing checks, so the message carries
    // a signature that verifies.
    msg.auth.signature = *crypto::sign_with_label(keys.private_key.view(), "FramedContentTBS",
                                                  framed_content_tbs(c.wire_format, content, context));
    if (content.content_type() == ContentType::commit) msg.auth.confirmation_tag = Bytes(32, 0xc0);
    // Only members carry a tag, because unprotect_public refuses a tag from any other sender.
    if (c.sender.sender_type == SenderType::member) {
      msg.membership_tag = crypto::mac(membership_key, framed_content_tbm(content, msg.auth, context));
    }
    EXPECT_TRUE(meets(unprotect_public(msg, context, membership_key, sender_key(keys.public_key)), c.refusal));
  }
}

TEST_F(PublicProtection, ProtectRefusesIncompleteContent) {
  // Signed without the confirmation tag that the fixture's protect would add.
  auto commit = sign_content(WireFormat::mls_public_message, framed(context, Sender::member(0_leaf), commit_body()),
                             context, keys.private_key.view());
  ASSERT_TRUE(commit.ok());
  EXPECT_TRUE(meets(protect_public(*commit, context, membership_key), FramingReason::missing_confirmation_tag));

  auto proposal =
      sign_content(WireFormat::mls_private_message, framed(context, Sender::member(0_leaf), proposal_body()), context,
                   keys.private_key.view());
  ASSERT_TRUE(proposal.ok());
  EXPECT_TRUE(meets(protect_public(*proposal, context, membership_key), FramingReason::wrong_wire_format));
  // protect_public checks only this field, not what was signed. The proposal now passes the format
  // check and then fails on the empty membership key given for its member sender.
  proposal->wire_format = WireFormat::mls_public_message;
  EXPECT_TRUE(meets(protect_public(*proposal, context, {}), FramingReason::membership_key_size));
}

// Each case breaks one thing. With `retag`, the membership tag is recomputed
// afterwards, so the failure must come from a later check.
TEST_F(PublicProtection, BrokenMessagesFail) {
  // Holds every input of unprotect_public, so a case can break any one of them.
  struct Inputs {
    PublicMessage msg;
    GroupContext context;
    Bytes membership_key;
    SenderKeyLookup lookup;
  };
  const crypto::SignatureKeyPair other = signature_keys();
  // Without retag, the tag still covers the old bytes and fails first; a context from another
  // epoch changes what the tag covers. With retag, the tag matches, so the key size, auth shape or
  // signature decides. For example, moving the sender from leaf 1 to leaf 2 passes the tag but
  // fails the signature. Switching the sender to external leaves a tag that a non-member may not
  // carry.
  const struct {
    const char* name;
    ContentBody body;
    bool retag;
    std::function<void(Inputs&)> mutate;
    Verdict verdict;
  } cases[] = {
      {"flipped membership tag", proposal_body(), false, [](Inputs& in) { in.msg.membership_tag[0] ^= 1; },
       FramingReason::membership_tag},
      {"missing membership tag", proposal_body(), false, [](Inputs& in) { in.msg.membership_tag.clear(); },
       FramingReason::membership_tag},
      {"wrong membership key", proposal_body(), false, [](Inputs& in) { in.membership_key[5] ^= 1; },
       FramingReason::membership_tag},
      {"empty membership key", proposal_body(), true, [](Inputs& in) { in.membership_key.clear(); },
       FramingReason::membership_key_size},
      {"context of another epoch", proposal_body(), false, [](Inputs& in) { in.context.epoch += 1; },
       FramingReason::membership_tag},
      {"flipped signature", proposal_body(), true, [](Inputs& in) { in.msg.auth.signature[3] ^= 1; },
       FramingReason::signature},
      {"changed authenticated data", proposal_body(), true,
       [](Inputs& in) { in.msg.content.authenticated_data.push_back(0); }, FramingReason::signature},
      {"changed sender", proposal_body(), true, [](Inputs& in) { ++in.msg.content.sender.leaf_index.value; },
       FramingReason::signature},
      {"wrong signature key", proposal_body(), false,
       [&other](Inputs& in) { in.lookup = sender_key(other.public_key); }, FramingReason::signature},
      {"unknown sender", proposal_body(), false,
       [](Inputs& in) {
         // A lookup that always fails. Its reason must come back from unprotect_public unchanged.
         in.lookup = [](const FramedContent&) -> Result<Bytes> { return fail(FixtureReason::unknown_sender); };
       },
       FixtureReason::unknown_sender},
      {"commit without confirmation tag", commit_body(), true, [](Inputs& in) { in.msg.auth.confirmation_tag.clear(); },
       FramingReason::missing_confirmation_tag},
      {"short confirmation tag", commit_body(), true, [](Inputs& in) { in.msg.auth.confirmation_tag.pop_back(); },
       FramingReason::missing_confirmation_tag},
      {"tag from external sender", proposal_body(), false,
       [](Inputs& in) { in.msg.content.sender = Sender::external(0); }, FramingReason::tag_from_non_member},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a message sent by member leaf 1.
    auto msg = protect(framed(context, Sender::member(1_leaf), c.body));
    ASSERT_TRUE(msg.ok()) << msg.error();
    Inputs in{*msg, context, membership_key, sender_key(keys.public_key)};
    // The unmutated inputs must open, so each failure comes from its mutation alone.
    ASSERT_TRUE(unprotect_public(in.msg, in.context, in.membership_key, in.lookup).ok());
    c.mutate(in);
    // Recomputes the tag from the key, context, content and auth data as they stand after the
    // mutation.
    if (c.retag) {
      in.msg.membership_tag =
          crypto::mac(in.membership_key, framed_content_tbm(in.msg.content, in.msg.auth, in.context));
    }
    EXPECT_TRUE(meets(unprotect_public(in.msg, in.context, in.membership_key, in.lookup), c.verdict));
  }
}

}  // namespace
}  // namespace mls::framing
