// Throughput of the suite's primitives as the MLS layers call them. The
// operations that a request spreads over several threads also run on 8
// threads at once: their per-operation time there shows what OpenSSL's
// shared state costs them (ideally the same as on one thread).

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "hpke_internal.h"
#include "mls/crypto/suite.h"

namespace mls::crypto {
namespace {

// Unwraps setup results; a failure aborts the benchmark binary instead of timing an error path.
template <class T>
T must(Result<T> r) {
  if (!r.ok()) std::abort();
  return std::move(r).value();
}

// 1 KiB of one repeated byte serves the throughput runs, and 32 bytes serve as messages, keys and
// labels.
const Bytes kKiB(1024, 0x61);
const Bytes kSmall(32, 0x62);

void BM_Ed25519Sign(benchmark::State& state) {
  const auto pair = must(generate_signature_key_pair());
  // Only signing is timed, because the key pair is made once before the loop. DoNotOptimize keeps
  // the unused signature from being dropped.
  for (auto _ : state) benchmark::DoNotOptimize(sign(pair.private_key.view(), kSmall));
}
BENCHMARK(BM_Ed25519Sign);

void BM_Ed25519Verify(benchmark::State& state) {
  const auto pair = must(generate_signature_key_pair());
  const Bytes signature = must(sign(pair.private_key.view(), kSmall));
  for (auto _ : state) {
    if (!verify(pair.public_key, kSmall, signature)) state.SkipWithError("verify failed");
  }
}
// Runs on one thread and on eight at once. UseRealTime reports wall-clock time, so the
// per-operation time on eight threads shows what shared state costs.
BENCHMARK(BM_Ed25519Verify)->Threads(1)->Threads(8)->UseRealTime();

void BM_X25519KeyGen(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(generate_hpke_key_pair());
}
BENCHMARK(BM_X25519KeyGen);

void BM_X25519Dh(benchmark::State& state) {
  const auto own = must(generate_hpke_key_pair());
  const auto peer = must(generate_hpke_key_pair());
  // Each call imports the private key, which derives its public key, and then computes the shared
  // secret, so the time includes the import.
  for (auto _ : state) benchmark::DoNotOptimize(internal::x25519(own.private_key.view(), peer.public_key));
}
BENCHMARK(BM_X25519Dh);

void BM_HpkeSeal(benchmark::State& state) {
  const auto recipient = must(generate_hpke_key_pair());
  // Each seal draws a fresh ephemeral key, so the time covers random bytes, two X25519 operations,
  // the key schedule and AES-GCM over 32 bytes.
  for (auto _ : state) benchmark::DoNotOptimize(hpke_seal(recipient.public_key, kSmall, {}, kSmall));
}
BENCHMARK(BM_HpkeSeal)->Threads(1)->Threads(8)->UseRealTime();

void BM_HpkeOpen(benchmark::State& state) {
  const auto recipient = must(generate_hpke_key_pair());
  const auto sealed = must(hpke_seal(recipient.public_key, kSmall, {}, kSmall));
  for (auto _ : state) {
    // Opens one sealed message again and again; a failure stops the benchmark with an error
    // instead of timing a failing path.
    if (!hpke_open(recipient.private_key.view(), sealed.kem_output, kSmall, {}, sealed.ciphertext).ok()) {
      state.SkipWithError("open failed");
    }
  }
}
BENCHMARK(BM_HpkeOpen);

void BM_HmacSha256_32B(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mac(kSmall, kSmall));
}
BENCHMARK(BM_HmacSha256_32B)->Threads(1)->Threads(8)->UseRealTime();

void BM_HkdfExpandWithLabel(benchmark::State& state) {
  // Derives one hash length of output from a 32-byte secret under the label "node" with an empty
  // context.
  for (auto _ : state) benchmark::DoNotOptimize(expand_with_label(kSmall, "node", {}, kHashSize));
}
BENCHMARK(BM_HkdfExpandWithLabel);

void BM_Aes128GcmSeal1KiB(benchmark::State& state) {
  const Bytes key(kAeadKeySize, 1), nonce(kAeadNonceSize, 2);
  for (auto _ : state) benchmark::DoNotOptimize(aead_seal(key, nonce, kSmall, kKiB));
  // Only the 1 KiB plaintext counts as processed bytes; the 32-byte AAD is left out of the
  // throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_Aes128GcmSeal1KiB);

void BM_Aes128GcmOpen1KiB(benchmark::State& state) {
  const Bytes key(kAeadKeySize, 1), nonce(kAeadNonceSize, 2);
  // The message is sealed once outside the loop, so only decryption and the tag check are timed.
  const Bytes sealed = must(aead_seal(key, nonce, kSmall, kKiB));
  for (auto _ : state) {
    if (!aead_open(key, nonce, kSmall, sealed).ok()) state.SkipWithError("open failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_Aes128GcmOpen1KiB);

void BM_Sha256_1KiB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(hash(kKiB));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_Sha256_1KiB);

void BM_HmacSha256_1KiB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(mac(kSmall, kKiB));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_HmacSha256_1KiB);

// A KeyPackage's two signature checks with one key, made ready once.
void BM_Ed25519VerifyTwiceOneKey(benchmark::State& state) {
  const auto pair = must(generate_signature_key_pair());
  const Bytes signature = must(sign(pair.private_key.view(), kSmall));
  for (auto _ : state) {
    // The key is imported inside the loop, so each iteration times one import shared by two
    // verifications.
    const auto key = must(VerificationKey::import(pair.public_key));
    if (!key.verify(kSmall, signature) || !key.verify(kSmall, signature)) state.SkipWithError("verify failed");
  }
}
BENCHMARK(BM_Ed25519VerifyTwiceOneKey)->Threads(1)->Threads(8)->UseRealTime();

// A commit's signatures with the device's key, made ready once.
void BM_Ed25519SignThriceOneKey(benchmark::State& state) {
  const auto pair = must(generate_signature_key_pair());
  for (auto _ : state) {
    // Likewise, one import is shared by three signatures in each iteration.
    const auto key = must(SigningKey::import(pair.private_key.view()));
    for (int i = 0; i < 3; ++i) benchmark::DoNotOptimize(key.sign(kSmall));
  }
}
BENCHMARK(BM_Ed25519SignThriceOneKey);

}  // namespace
}  // namespace mls::crypto
