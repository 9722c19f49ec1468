// Our KeyPackages: their exact shape, fresh keys each time, and the records
// that keep their private keys.

#include <gtest/gtest.h>

#include <string>

#include "keypackage_test_support.h"
#include "mls/keypackage/build.h"
#include "mls/keypackage/held_key_package.h"
#include "mls/keypackage/key_package_ref.h"
#include "mls/keypackage/validate.h"
#include "mls/messages/mls_message.h"

namespace mls::keypackage {
namespace {

using testing::Builder;
using testing::kNow;

// Checks every field of the built package for both kinds and for the clamped lifetime ends. It
// then checks that the package validates both as built and after an MLSMessage encode and decode
// round trip.
TEST(KeyPackageBuild, HasTheAdvertisedShapeAndRoundTrips) {
  // Expected lifetimes: kNow less the 3600 s lead up to kNow plus 7,257,600 s. At now = 100 the
  // start clamps to 0, and five below the maximum the end clamps to the maximum instead of
  // wrapping.
  const struct {
    bool last_resort;
    std::uint64_t now;
    Lifetime lifetime;
  } cases[] = {
      {false, kNow, {kNow - 3600, kNow + 7'257'600}},
      {true, kNow, {kNow - 3600, kNow + 7'257'600}},
      {false, 100, {0, 100 + 7'257'600}},
      {false, ~std::uint64_t{0} - 5, {~std::uint64_t{0} - 5 - 3600, ~std::uint64_t{0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.last_resort ? "last resort" : "normal") + " at " + std::to_string(c.now));
    Builder b;
    auto kp = b.build(c.last_resort, c.now);
    ASSERT_TRUE(kp.ok()) << kp.error();

    EXPECT_EQ(kp->version, 1);
    EXPECT_EQ(kp->cipher_suite, 1);
    EXPECT_EQ(kp->init_key.size(), 32u);
    const LeafNode& leaf = kp->leaf_node;
    EXPECT_EQ(leaf.encryption_key.size(), 32u);
    EXPECT_EQ(leaf.signature_key, b.keys.public_key);
    EXPECT_EQ(leaf.credential, b.credential);
    EXPECT_EQ(leaf.leaf_node_source, LeafNodeSource::key_package);
    EXPECT_EQ(leaf.lifetime, c.lifetime);
    EXPECT_TRUE(leaf.extensions.empty());
    // In field order: versions {1}, the four suites, extensions (0x000A only for last resort), no
    // proposals, credentials {1} for basic.
    const Capabilities expected_caps{{1},
                                     {0x0001, 0x0002, 0x0003, 0x004D},
                                     c.last_resort ? std::vector<std::uint16_t>{0x000A} : std::vector<std::uint16_t>{},
                                     {},
                                     {1}};
    EXPECT_EQ(leaf.capabilities, expected_caps);
    const Extensions expected_exts = c.last_resort ? Extensions{Extension{0x000A, {}}} : Extensions{};
    EXPECT_EQ(kp->extensions, expected_exts);

    // Validated at the build time itself, which lies inside the lifetime even where its ends were
    // clamped.
    EXPECT_TRUE(validate_key_package(*kp, c.now).ok());
    const MLSMessage message{kProtocolVersionMls10, *kp};
    auto decoded = decode_mls_message(encode(message));
    ASSERT_TRUE(decoded.ok());
    const auto& received = std::get<KeyPackage>(decoded->content);
    EXPECT_EQ(received, *kp);
    EXPECT_TRUE(validate_key_package(received, c.now).ok());
  }
}

// Each build writes its own record, so the store ends with two, and the refs differ because the
// fresh keys do.
TEST(KeyPackageBuild, TwoBuildsGiveDifferentKeys) {
  Builder b;
  auto first = b.build();
  auto second = b.build();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(first->init_key, second->init_key);
  EXPECT_NE(first->leaf_node.encryption_key, second->leaf_node.encryption_key);
  EXPECT_NE(first->init_key, first->leaf_node.encryption_key);
  EXPECT_NE(key_package_ref(*first), key_package_ref(*second));
  EXPECT_EQ(b.store.size(), 2u);
}

// With public_key_checked the public key is taken as given; a genuine pair must still yield a
// package that validates.
TEST(KeyPackageBuild, AKeyPairTheCallerCheckedSignsValidPackages) {
  Builder b;
  auto kp = build_key_package(b.store, b.keys.private_key.view(), b.keys.public_key, b.credential, false, kNow,
                              /*public_key_checked=*/true);
  ASSERT_TRUE(kp.ok()) << kp.error();
  EXPECT_EQ(kp->leaf_node.signature_key, b.keys.public_key);
  EXPECT_TRUE(validate_key_package(*kp, kNow).ok());
}

// Every refusal happens before a record is written, so the store stays empty after all three.
TEST(KeyPackageBuild, RefusesWhatItCannotSignHonestly) {
  Builder b;
  const auto other = crypto::generate_signature_key_pair();
  ASSERT_TRUE(other.ok());
  EXPECT_FALSE(build_key_package(b.store, b.keys.private_key.view(), other->public_key, b.credential, false, kNow).ok())
      << "public key of another pair";
  // Five bytes of 1 cannot be imported as a private key.
  EXPECT_FALSE(build_key_package(b.store, Bytes(5, 1), b.keys.public_key, b.credential, false, kNow).ok())
      << "malformed private key";
  const Credential x509{X509Credential{{Bytes{1, 2, 3}}}};
  EXPECT_FALSE(build_key_package(b.store, b.keys.private_key.view(), b.keys.public_key, x509, false, kNow).ok())
      << "credential type not advertised";
  EXPECT_EQ(b.store.size(), 0u);
}

// For each kind the record keeps its last-resort flag, and both stored private keys derive the
// public keys the package published.
TEST(HeldKeyPackage, IsFoundUnderItsRefAndForgotten) {
  for (const bool last_resort : {false, true}) {
    SCOPED_TRACE(last_resort);
    Builder b;
    auto kp = b.build(last_resort);
    ASSERT_TRUE(kp.ok());
    const Bytes ref = key_package_ref(*kp);
    EXPECT_TRUE(b.store.contains(key_package_record_key(ref)));

    auto held = find_key_package(b.store, ref);
    ASSERT_TRUE(held.ok()) << held.error();
    ASSERT_TRUE(held->has_value());
    const HeldKeyPackage& h = **held;
    EXPECT_EQ(h.key_package, *kp);
    EXPECT_EQ(h.last_resort, last_resort);
    EXPECT_EQ(*crypto::hpke_public_key(h.init_private_key.view()), kp->init_key);
    EXPECT_EQ(*crypto::hpke_public_key(h.encryption_private_key.view()), kp->leaf_node.encryption_key);

    // An unknown ref is absent, not an error.
    auto unknown = find_key_package(b.store, Bytes(32, 7));
    ASSERT_TRUE(unknown.ok());
    EXPECT_FALSE(unknown->has_value());

    // After forgetting, the same lookup is absent rather than failing.
    forget_key_package(b.store, ref);
    auto gone = find_key_package(b.store, ref);
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone->has_value());
  }
}

// Each damaged value is written under the good ref and must make find_key_package fail, neither
// returning absent nor returning a package.
TEST(HeldKeyPackage, DamagedRecordsFail) {
  Builder b;
  auto kp = b.build();
  auto other = b.build();
  ASSERT_TRUE(kp.ok() && other.ok());
  const Bytes ref = key_package_ref(*kp);
  const Bytes record = b.store.get(key_package_record_key(ref))->reveal();
  const Bytes other_record = b.store.get(key_package_record_key(key_package_ref(*other)))->reveal();
  const auto changed = [&record](std::size_t at, std::uint8_t value) {
    Bytes r = record;
    r[at] = value;
    return r;
  };
  // The 66-byte case is the header alone, with no KeyPackage after it. Flag value 2 sets a bit
  // other than last resort. The other package's record decodes, but its ref does not match the key
  // it is stored under.
  const struct {
    const char* name;
    Bytes value;
  } cases[] = {
      {"empty", {}},
      {"header only", Bytes(record.begin(), record.begin() + 66)},
      {"unknown format", changed(0, 2)},
      {"unknown flag", changed(1, 2)},
      {"truncated key package", Bytes(record.begin(), record.end() - 1)},
      {"trailing byte",
       [&record] {
         Bytes r = record;
         r.push_back(0);
         return r;
       }()},
      {"another key package's record", other_record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.store.put(key_package_record_key(ref), c.value);
    EXPECT_FALSE(find_key_package(b.store, ref).ok());
  }
}

}  // namespace
}  // namespace mls::keypackage
