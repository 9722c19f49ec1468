// validate_key_package: one table of changes to a freshly built KeyPackage,
// each re-signed where needed so only the intended check can catch it.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mls/codec/reasons.h"
#include "keypackage_test_support.h"
#include "mls/keypackage/reasons.h"
#include "mls/keypackage/validate.h"
#include "mls/messages/mls_message.h"
#include "mls/messages/well_known_extensions.h"
#include "mls/testing/verdict.h"

namespace mls::keypackage {
namespace {

using mls::testing::meets;
using mls::testing::Verdict;
using testing::Builder;
using testing::kNow;

// Which signatures to redo after a mutation: none leaves a tampered signature in place, package
// redoes only the KeyPackage signature, and both redoes the leaf's and then the package's.
enum class Resign { none, package, both };

void resign(KeyPackage& kp, BytesView private_key, Resign what) {
  if (what == Resign::both) {
    // The leaf goes first because the KeyPackage signature covers the whole leaf node, including
    // its signature, so redoing them in the other order would leave the package signature stale.
    kp.leaf_node.signature =
        *crypto::sign_with_label(private_key, "LeafNodeTBS", leaf_node_tbs(kp.leaf_node, {}, tree::LeafIndex{}));
  }
  if (what != Resign::none) {
    kp.signature = *crypto::sign_with_label(private_key, "KeyPackageTBS", key_package_tbs(kp));
  }
}

// Each case copies one built KeyPackage, mutates it and re-signs so the signatures still verify,
// then expects one reason from validate_key_package, check_key_package_fields and
// verify_key_packages.
TEST(KeyPackageValidate, EachBrokenRuleFails) {
  using Mutate = std::function<void(KeyPackage&)>;
  // Appended to every capability list in the last case: values the library does not know must not
  // make a leaf fail.
  const auto grease = std::uint16_t{0x0A0A};
  const struct {
    const char* name;
    // Seconds added to kNow; -3600 and 7'257'600 are accepted and -3601 and 7'257'601 refused, so
    // both ends of the built lifetime count as inside it.
    std::int64_t now_offset;
    Resign resign;
    Mutate mutate;
    Verdict verdict;
  } cases[] = {
      {"unchanged", 0, Resign::none, [](KeyPackage&) {}, Verdict::accepted()},
      {"first second of the lifetime", -3600, Resign::none, [](KeyPackage&) {}, Verdict::accepted()},
      {"last second of the lifetime", 7'257'600, Resign::none, [](KeyPackage&) {}, Verdict::accepted()},
      {"expired", 7'257'601, Resign::none, [](KeyPackage&) {}, KeyPackageReason::lifetime},
      {"not yet valid", -3601, Resign::none, [](KeyPackage&) {}, KeyPackageReason::lifetime},
      {"wrong version", 0, Resign::package, [](KeyPackage& kp) { kp.version = 2; }, KeyPackageReason::version},
      {"wrong cipher suite", 0, Resign::package, [](KeyPackage& kp) { kp.cipher_suite = 2; },
       KeyPackageReason::cipher_suite},
      {"tampered key package signature", 0, Resign::none, [](KeyPackage& kp) { kp.signature[0] ^= 1; },
       KeyPackageReason::package_signature},
      {"tampered leaf signature", 0, Resign::package, [](KeyPackage& kp) { kp.leaf_node.signature[0] ^= 1; },
       KeyPackageReason::leaf_signature},
      {"unlisted key package extension", 0, Resign::package,
       [](KeyPackage& kp) {
         // Type 0x0B0B is absent from the built leaf's capabilities; since the package is
         // re-signed, only the listing check can refuse it.
         kp.extensions.push_back({0x0B0B, {}});
       },
       KeyPackageReason::unlisted_package_extension},
      {"unlisted leaf extension", 0, Resign::both,
       [](KeyPackage& kp) {
         // A change to the leaf alters both signed structures, hence Resign::both.
         kp.leaf_node.extensions.push_back({0x0B0B, {}});
       },
       KeyPackageReason::unlisted_leaf_extension},
      {"listed extensions", 0, Resign::both,
       [](KeyPackage& kp) {
         // check_contents takes the leaf's capabilities as the list for both the leaf's and the
         // package's extensions, so this one entry permits 0x0B0B in both places.
         kp.leaf_node.capabilities.extensions.push_back(0x0B0B);
         kp.leaf_node.extensions.push_back({0x0B0B, {1}});
         kp.extensions.push_back({0x0B0B, {2}});
       },
       Verdict::accepted()},
      {"default extension unlisted", 0, Resign::both,
       [](KeyPackage& kp) { kp.leaf_node.extensions.push_back(make_extension(ApplicationId{to_bytes("id")})); },
       Verdict::accepted()},
      {"repeated extension", 0, Resign::package,
       [](KeyPackage& kp) {
         // Types are sorted and checked for neighbours before listing is checked, so the duplicate
         // is refused as repeated; ApplicationId is a default type and needs no listing.
         kp.extensions.push_back({kExtensionApplicationId, {}});
         kp.extensions.push_back({kExtensionApplicationId, {}});
       },
       KeyPackageReason::repeated_package_extension},
      {"last_resort with data", 0, Resign::both,
       [](KeyPackage& kp) {
         // Listing last_resort gets it past the listing check, so only decode_last_resort can
         // refuse the one data byte, which it does as trailing bytes.
         kp.leaf_node.capabilities.extensions.push_back(kExtensionLastResort);
         kp.extensions.push_back({kExtensionLastResort, {0}});
       },
       DecodeReason::trailing_bytes},
      {"init key equals encryption key", 0, Resign::package,
       [](KeyPackage& kp) { kp.init_key = kp.leaf_node.encryption_key; }, KeyPackageReason::init_key_is_encryption_key},
      {"short init key", 0, Resign::package, [](KeyPackage& kp) { kp.init_key.pop_back(); },
       KeyPackageReason::init_key_size},
      {"short encryption key", 0, Resign::both, [](KeyPackage& kp) { kp.leaf_node.encryption_key.pop_back(); },
       KeyPackageReason::encryption_key_size},
      {"leaf source update", 0, Resign::both,
       [](KeyPackage& kp) { kp.leaf_node.leaf_node_source = LeafNodeSource::update; }, KeyPackageReason::leaf_source},
      {"leaf source commit", 0, Resign::both,
       [](KeyPackage& kp) {
         // check_leaf tests the source before anything else in the leaf, so this is refused for
         // the source alone.
         kp.leaf_node.leaf_node_source = LeafNodeSource::commit;
         kp.leaf_node.parent_hash = Bytes(32, 1);
       },
       KeyPackageReason::leaf_source},
      {"versions lack mls10", 0, Resign::both, [](KeyPackage& kp) { kp.leaf_node.capabilities.versions = {2}; },
       KeyPackageReason::lacks_version},
      {"suites lack 0x0001", 0, Resign::both,
       [](KeyPackage& kp) {
         // Neither listed suite is crypto::kCipherSuite, which check_leaf requires.
         kp.leaf_node.capabilities.cipher_suites = {2, 3};
       },
       KeyPackageReason::lacks_cipher_suite},
      {"credentials lack basic", 0, Resign::both, [](KeyPackage& kp) { kp.leaf_node.capabilities.credentials = {2}; },
       KeyPackageReason::lacks_credential_type},
      {"unknown capability values", 0, Resign::both,
       [grease](KeyPackage& kp) {
         // Only whether the required values are present is checked, so extra entries in any list
         // are accepted.
         auto& caps = kp.leaf_node.capabilities;
         caps.versions.push_back(grease);
         caps.cipher_suites.push_back(grease);
         caps.extensions.push_back(grease);
         caps.proposals.push_back(grease);
         caps.credentials.push_back(grease);
       },
       Verdict::accepted()},
  };
  // Built once; the loop copies it per case, so no mutation reaches a later case.
  Builder b;
  auto built = b.build();
  ASSERT_TRUE(built.ok());
  // The cases checked at kNow go through verify_key_packages too, all in
  // one call, whose verdicts must stay with their KeyPackages.
  std::vector<KeyPackage> batch;
  std::vector<Verdict> batch_verdicts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyPackage kp = *built;
    c.mutate(kp);
    resign(kp, b.keys.private_key.view(), c.resign);
    // Signed arithmetic lets offsets be negative; kNow is far from zero, so the result does not
    // wrap.
    const auto now = static_cast<std::uint64_t>(static_cast<std::int64_t>(kNow) + c.now_offset);
    EXPECT_TRUE(meets(validate_key_package(kp, now), c.verdict));
    // Without the signatures, only the tampered signatures pass.
    const bool signature_broken = c.verdict.refusal && (*c.verdict.refusal == KeyPackageReason::package_signature ||
                                                        *c.verdict.refusal == KeyPackageReason::leaf_signature);
    // The other refusals match because every other case re-signs.
    EXPECT_TRUE(meets(check_key_package_fields(kp, now), signature_broken ? Verdict::accepted() : c.verdict));
    // verify_key_packages takes a single now, so only cases checked at kNow can join the batch.
    if (c.now_offset == 0) {
      batch.push_back(kp);
      batch_verdicts.push_back(c.verdict);
    }
  }
  // Copied before the batch is moved away, to compare each verified package with what went in.
  const std::vector<KeyPackage> sent = batch;
  const auto verified = verify_key_packages(std::move(batch), kNow);
  // One result per input, in input order, so index i pairs with batch_verdicts[i].
  ASSERT_EQ(verified.size(), batch_verdicts.size());
  for (std::size_t i = 0; i < verified.size(); ++i) {
    EXPECT_TRUE(meets(verified[i], batch_verdicts[i])) << "entry " << i;
    if (verified[i].ok()) {
      // A verified package must hold the same bytes it was given.
      EXPECT_EQ(encode(verified[i]->get()), encode(sent[i])) << "entry " << i;
    }
  }
}

// One zero byte after a valid encoding must be refused, both for a bare KeyPackage and inside an
// MLSMessage.
TEST(KeyPackageValidate, TrailingBytesFailToDecode) {
  Builder b;
  auto kp = b.build();
  ASSERT_TRUE(kp.ok());
  Bytes encoded = encode(*kp);
  encoded.push_back(0);
  EXPECT_TRUE(meets(decode_key_package(encoded), DecodeReason::trailing_bytes));
  Bytes message = encode(MLSMessage{kProtocolVersionMls10, *kp});
  message.push_back(0);
  EXPECT_TRUE(meets(decode_mls_message(message), DecodeReason::trailing_bytes));
}

}  // namespace
}  // namespace mls::keypackage
