// The KeyPackages of the official vectors pass validation (inside their
// lifetime) when they use our cipher suite and are refused otherwise, and our
// KeyPackageRef names them as the Welcome does.

#include <gtest/gtest.h>

#include <string>

#include "mls/keypackage/key_package_ref.h"
#include "mls/keypackage/validate.h"
#include "mls/messages/mls_message.h"
#include "mls/testing/fixture_reason.h"
#include "mls/testing/vectors.h"

namespace mls::keypackage {
namespace {

using mls::testing::hex;

// Vector KeyPackages come wrapped in an MLSMessage; the content must be a KeyPackage whose version
// matches the message's.
Result<KeyPackage> key_package_of(const nlohmann::json& value) {
  auto msg = decode_mls_message(hex(value));
  if (!msg) return msg.error();
  const auto* kp = std::get_if<KeyPackage>(&msg->content);
  if (kp == nullptr) return fail(mls::testing::FixtureReason::not_a_key_package);
  if (kp->version != msg->version) return fail(mls::testing::FixtureReason::version_differs);
  return *kp;
}

TEST(KeyPackageVectors, MessagesKeyPackagesValidate) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "messages.json");
  std::size_t ours = 0;
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i));
    auto kp = key_package_of(vectors[i].at("mls_key_package"));
    ASSERT_TRUE(kp.ok()) << kp.error();
    // Validating at not_before keeps the check inside the lifetime whatever the vectors' dates.
    const Status status = validate_key_package(*kp, kp->leaf_node.lifetime.not_before);
    // check_suite_and_sizes refuses every other suite, so those packages must fail.
    if (kp->cipher_suite == 0x0001) {
      ++ours;
      EXPECT_TRUE(status.ok()) << status.error();
    } else {
      EXPECT_FALSE(status.ok());
    }
  }
  // Fails if no vector used suite 0x0001, which would leave the accepting branch untested.
  EXPECT_GT(ours, 0u);
}

TEST(KeyPackageVectors, WelcomeNamesItsKeyPackageByOurRef) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "welcome.json");
  for (const auto& v : vectors) {
    auto kp = key_package_of(v.at("key_package"));
    ASSERT_TRUE(kp.ok()) << kp.error();
    EXPECT_TRUE(validate_key_package(*kp, kp->leaf_node.lifetime.not_before).ok());
    auto welcome = decode_mls_message(hex(v.at("welcome")));
    ASSERT_TRUE(welcome.ok());
    const Bytes ref = key_package_ref(*kp);
    bool named = false;
    // Any one entry of the Welcome's secrets naming the ref suffices.
    for (const auto& secrets : std::get<Welcome>(welcome->content).secrets) named |= secrets.new_member == ref;
    EXPECT_TRUE(named);
  }
}

}  // namespace
}  // namespace mls::keypackage
