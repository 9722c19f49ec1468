// Cost of building (two key pairs, two signatures, one store record) and of
// validating (two signature checks) a KeyPackage, and of verifying the 99
// KeyPackages of one request at once (spread over the worker pool).

#include <benchmark/benchmark.h>

#include "mls/common/store.h"
#include "mls/crypto/suite.h"
#include "mls/keypackage/build.h"
#include "mls/keypackage/validate.h"

namespace {

// A fixed time inside the built packages' lifetime, so validating at kNow passes on every
// iteration.
constexpr std::uint64_t kNow = 1'700'000'000;

void BM_BuildKeyPackage(benchmark::State& state) {
  auto keys = mls::crypto::generate_signature_key_pair();
  const auto credential = mls::Credential::basic(mls::to_bytes("alice"));
  for (auto _ : state) {
    // A fresh Store per iteration, so every timed build writes its record into an empty store.
    mls::Store store;
    auto kp =
        mls::keypackage::build_key_package(store, keys->private_key.view(), keys->public_key, credential, false, kNow);
    benchmark::DoNotOptimize(kp);
  }
}
BENCHMARK(BM_BuildKeyPackage);

void BM_ValidateKeyPackage(benchmark::State& state) {
  auto keys = mls::crypto::generate_signature_key_pair();
  mls::Store store;
  // Built once outside the loop, so only validation is timed.
  auto kp = mls::keypackage::build_key_package(store, keys->private_key.view(), keys->public_key,
                                               mls::Credential::basic(mls::to_bytes("alice")), false, kNow);
  if (!kp) {
    state.SkipWithError("build failed");
    return;
  }
  for (auto _ : state) {
    auto status = mls::keypackage::validate_key_package(*kp, kNow);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_ValidateKeyPackage);

void BM_Verify99KeyPackages(benchmark::State& state) {
  std::vector<mls::KeyPackage> key_packages;
  // Each of the 99 packages gets its own signature key pair and store; building is not timed.
  for (int i = 0; i < 99; ++i) {
    auto keys = mls::crypto::generate_signature_key_pair();
    mls::Store store;
    auto kp = mls::keypackage::build_key_package(store, keys->private_key.view(), keys->public_key,
                                                 mls::Credential::basic(mls::to_bytes("device")), false, kNow);
    if (!kp) {
      state.SkipWithError("build failed");
      return;
    }
    key_packages.push_back(std::move(*kp));
  }
  for (auto _ : state) {
    // verify_key_packages takes the vector by value, so each iteration copies all 99 packages and
    // the copy is timed too.
    auto verified = mls::keypackage::verify_key_packages(key_packages, kNow);
    for (const auto& one : verified) {
      // Marks the run as failed but still walks the remaining results.
      if (!one.ok()) state.SkipWithError("verification failed");
    }
  }
}
// Real time, since the signature checks run on pool threads whose CPU time the calling thread does
// not count.
BENCHMARK(BM_Verify99KeyPackages)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
