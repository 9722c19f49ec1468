// HPKE base mode with DHKEM(X25519, HKDF-SHA256), HKDF-SHA256, AES-128-GCM:
// the published RFC 9180 test vector (appendix A.1.1) step by step, key
// derivation, round trips, and refusal of malformed input.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hpke_internal.h"
#include "mls/crypto/suite.h"

namespace mls::crypto {
namespace {

// RFC 9180 appendix A.1.1, Base Setup Information and the first encryption.
struct Rfc9180Base {
  // The values of the published vector. ikm_e and ikm_r are the DeriveKeyPair inputs, and the
  // first test expects them to give sk_em/pk_em and sk_rm/pk_rm.
  Bytes info = from_hex("4f6465206f6e2061204772656369616e2055726e");
  Bytes ikm_e = from_hex("7268600d403fce431561aef583ee1613527cff655c1343f29812e66706df3234");
  Bytes pk_em = from_hex("37fda3567bdbd628e88668c3c8d7e97d1d1253b6d4ea6d44c150f741f1bf4431");
  Bytes sk_em = from_hex("52c4a758a802cd8b936eceea314432798d5baf2d7e9235dc084ab1b9cfa2f736");
  Bytes ikm_r = from_hex("6db9df30aa07dd42ee5e8181afdb977e538f5e1fec8a06223f33f7013e525037");
  Bytes pk_rm = from_hex("3948cfe0ad1ddb695d780e59077195da6c56506b027329794ab02bca80815c4d");
  Bytes sk_rm = from_hex("4612c550263fc8ad58375df3f557aac531d26850903e55a9f23f21d8534e8ac8");
  // enc holds the same bytes as pk_em, because DHKEM's encapsulation is the serialized ephemeral
  // public key. Keeping it as its own field lets the tests compare setup and seal output against
  // it directly.
  Bytes enc = from_hex("37fda3567bdbd628e88668c3c8d7e97d1d1253b6d4ea6d44c150f741f1bf4431");
  // These three are kept as hex strings, not Bytes, because the tests compare them with to_hex of
  // a Secret's view. key is 16 bytes (kAeadKeySize) and base_nonce is 12 (kAeadNonceSize).
  std::string shared_secret = "fe03340bc6000a724932d44832fc8a166231d80bebd7d1fd33b4ef0edd3985f2";
  std::string key = "4531685d41d65f03dc48f6b8302c05b0";
  std::string base_nonce = "56d890e5accaaf011cff4b7d";
  Bytes pt = from_hex("4265617574792069732074727574682c20747275746820626561757479");
  Bytes aad = from_hex("436f756e742d30");
  Bytes ct = from_hex(
      "f938558b5d72f1a23810b4be2ab4f84331acc02fc97babc53a52ae8218a355a96d8770ac83d07bea87e13c512a");
};

TEST(Hpke, DeriveKeyPairGivesTheVectorKeys) {
  const Rfc9180Base v;
  // Both IKMs must give back the vector's keys. Private keys come back as Secret, so they are
  // compared through to_hex of their view.
  auto recipient = derive_hpke_key_pair(v.ikm_r);
  ASSERT_TRUE(recipient.ok());
  EXPECT_EQ(to_hex(recipient->private_key.view()), to_hex(v.sk_rm));
  EXPECT_EQ(recipient->public_key, v.pk_rm);
  auto ephemeral = derive_hpke_key_pair(v.ikm_e);
  ASSERT_TRUE(ephemeral.ok());
  EXPECT_EQ(to_hex(ephemeral->private_key.view()), to_hex(v.sk_em));
  EXPECT_EQ(ephemeral->public_key, v.pk_em);

  // hpke_public_key recomputes the public key from the private key alone, a different path from
  // DeriveKeyPair that must reach the same bytes.
  auto public_key = hpke_public_key(v.sk_rm);
  ASSERT_TRUE(public_key.ok());
  EXPECT_EQ(*public_key, v.pk_rm);
}

TEST(Hpke, SenderSetupMatchesTheVector) {
  const Rfc9180Base v;
  // The ephemeral private key is given here rather than drawn. That makes enc and the whole
  // context deterministic, so they can be matched against the vector.
  auto setup = internal::setup_base_sender(v.pk_rm, v.sk_em, v.info);
  ASSERT_TRUE(setup.ok()) << setup.error();
  EXPECT_EQ(setup->enc, v.enc);
  EXPECT_EQ(to_hex(setup->context.shared_secret.view()), v.shared_secret);
  EXPECT_EQ(to_hex(setup->context.key.view()), v.key);
  EXPECT_EQ(to_hex(setup->context.base_nonce.view()), v.base_nonce);
}

TEST(Hpke, ReceiverSetupMatchesTheVector) {
  const Rfc9180Base v;
  // The receiver must reach the same shared secret, key and base nonce from enc and its own
  // private key only.
  auto context = internal::setup_base_receiver(v.enc, v.sk_rm, v.info);
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_EQ(to_hex(context->shared_secret.view()), v.shared_secret);
  EXPECT_EQ(to_hex(context->key.view()), v.key);
  EXPECT_EQ(to_hex(context->base_nonce.view()), v.base_nonce);
}

TEST(Hpke, FirstEncryptionOfTheVectorSealsAndOpens) {
  const Rfc9180Base v;
  // The seal runs at sequence number 0, so the nonce is base_nonce itself and the ciphertext must
  // equal ct byte for byte. hpke_open then checks the reverse path on the vector's own bytes.
  auto sealed = internal::seal_with_ephemeral(v.pk_rm, v.sk_em, v.info, v.aad, v.pt);
  ASSERT_TRUE(sealed.ok()) << sealed.error();
  EXPECT_EQ(sealed->kem_output, v.enc);
  EXPECT_EQ(to_hex(sealed->ciphertext), to_hex(v.ct));

  auto opened = hpke_open(v.sk_rm, v.enc, v.info, v.aad, v.ct);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->reveal(), v.pt);
}

TEST(Hpke, FreshSealsRoundTripAndDiffer) {
  auto recipient = generate_hpke_key_pair();
  ASSERT_TRUE(recipient.ok());
  ASSERT_EQ(recipient->private_key.size(), kKemPrivateSize);
  auto derived_public = hpke_public_key(recipient->private_key.view());
  ASSERT_TRUE(derived_public.ok());
  EXPECT_EQ(*derived_public, recipient->public_key);

  // The plaintexts cover empty, short and 4096 bytes. The ciphertext is the plaintext length plus
  // kAeadTagSize, e.g. 5 + 16 = 21 for "hello". The two seals of identical input must differ in
  // kem_output, because each draws a fresh ephemeral key.
  for (const Bytes& plaintext : {Bytes{}, to_bytes("hello"), Bytes(4096, 0x42)}) {
    auto first = hpke_seal(recipient->public_key, to_bytes("info"), to_bytes("aad"), plaintext);
    auto second = hpke_seal(recipient->public_key, to_bytes("info"), to_bytes("aad"), plaintext);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->kem_output.size(), kKemPublicSize);
    EXPECT_EQ(first->ciphertext.size(), plaintext.size() + kAeadTagSize);
    EXPECT_NE(first->kem_output, second->kem_output);
    auto opened = hpke_open(recipient->private_key.view(), first->kem_output, to_bytes("info"), to_bytes("aad"),
                            first->ciphertext);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->reveal(), plaintext);
  }
}

TEST(Hpke, X25519RefusesLowOrderPublicKeys) {
  // The private key is arbitrary. Each listed point has small order, so X25519 gives an all-zero
  // output for any clamped scalar, and x25519 refuses that output.
  const Bytes private_key(32, 0x11);
  for (const char* low_order : {
           "0000000000000000000000000000000000000000000000000000000000000000",  // order 1 (all zero)
           "0100000000000000000000000000000000000000000000000000000000000000",  // order 4
           "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order 8
           "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1
       }) {
    EXPECT_FALSE(internal::x25519(private_key, from_hex(low_order)).ok()) << low_order;
    // hpke_seal draws its own ephemeral key, so this checks that the public entry point refuses
    // the same points.
    EXPECT_FALSE(hpke_seal(from_hex(low_order), {}, {}, to_bytes("x")).ok()) << low_order;
  }
}

TEST(Hpke, RefusesMalformedOrTamperedInput) {
  const Rfc9180Base v;
  auto other = generate_hpke_key_pair();
  ASSERT_TRUE(other.ok());

  // Each case starts from the valid vector inputs and changes exactly one field, so a refusal can
  // only come from that change.
  struct Inputs {
    Bytes private_key, kem_output, info, aad, ciphertext;
  };
  const struct {
    const char* name;
    std::function<void(Inputs&)> change;
  } cases[] = {
      {"private key of 31 bytes", [](Inputs& in) { in.private_key.pop_back(); }},
      {"private key of 33 bytes", [](Inputs& in) { in.private_key.push_back(0); }},
      {"empty private key", [](Inputs& in) { in.private_key.clear(); }},
      {"other private key", [&](Inputs& in) { in.private_key = other->private_key.reveal(); }},
      {"kem_output truncated to 31 bytes", [](Inputs& in) { in.kem_output.pop_back(); }},
      {"kem_output of 33 bytes", [](Inputs& in) { in.kem_output.push_back(0); }},
      {"empty kem_output", [](Inputs& in) { in.kem_output.clear(); }},
      {"all-zero kem_output", [](Inputs& in) { in.kem_output.assign(32, 0); }},
      {"tampered kem_output", [](Inputs& in) { in.kem_output[5] ^= 0x01; }},
      {"tampered tag", [](Inputs& in) { in.ciphertext.back() ^= 0x01; }},
      {"tampered body", [](Inputs& in) { in.ciphertext.front() ^= 0x01; }},
      {"truncated ciphertext", [](Inputs& in) { in.ciphertext.pop_back(); }},
      {"ciphertext shorter than a tag", [](Inputs& in) { in.ciphertext.resize(15); }},
      {"empty ciphertext", [](Inputs& in) { in.ciphertext.clear(); }},
      {"wrong aad", [](Inputs& in) { in.aad.back() ^= 0x01; }},
      {"empty aad", [](Inputs& in) { in.aad.clear(); }},
      {"wrong info", [](Inputs& in) { in.info.push_back(0); }},
  };
  // Both overloads must first open the untouched vector. Otherwise a failure below could come from
  // a broken baseline rather than from the change.
  ASSERT_TRUE(hpke_open(v.sk_rm, v.enc, v.info, v.aad, v.ct).ok());
  ASSERT_TRUE(hpke_open(HpkeKeyPair{Secret(v.sk_rm), v.pk_rm}, v.enc, v.info, v.aad, v.ct).ok());
  for (const auto& c : cases) {
    // A fresh copy is made for each case, so no change leaks into the next case.
    Inputs in{v.sk_rm, v.enc, v.info, v.aad, v.ct};
    c.change(in);
    EXPECT_FALSE(hpke_open(in.private_key, in.kem_output, in.info, in.aad, in.ciphertext).ok()) << c.name;
    // The known-key overload always receives the vector's pk_rm, whatever the private key was
    // changed to, so it is checked against the same altered inputs.
    const HpkeKeyPair recipient{Secret(in.private_key), v.pk_rm};
    EXPECT_FALSE(hpke_open(recipient, in.kem_output, in.info, in.aad, in.ciphertext).ok()) << c.name << " (known key)";
  }
  // A public key given with the private key is used as it is: a wrong one
  // makes the open fail rather than being replaced.
  for (const Bytes& wrong : {other->public_key, Bytes(31, 9), Bytes{}}) {
    // The wrong keys include another valid key and two wrong sizes, 31 bytes and empty. Each must
    // fail rather than be recomputed from sk_rm.
    EXPECT_FALSE(hpke_open(HpkeKeyPair{Secret(v.sk_rm), wrong}, v.enc, v.info, v.aad, v.ct).ok());
  }

  const struct {
    const char* name;
    Bytes public_key;
  } bad_public[] = {
      {"public key of 31 bytes", Bytes(31, 9)},
      {"public key of 33 bytes", Bytes(33, 9)},
      {"empty public key", Bytes{}},
      {"all-zero public key", Bytes(32, 0)},
  };
  // The all-zero key is the order-1 point, so it is refused through the all-zero X25519 output as
  // well as by size checks.
  for (const auto& c : bad_public) {
    EXPECT_FALSE(hpke_seal(c.public_key, {}, {}, to_bytes("x")).ok()) << c.name;
  }
  // An ephemeral private key of 31 bytes must be refused before any seal happens.
  EXPECT_FALSE(internal::seal_with_ephemeral(v.pk_rm, Bytes(31, 1), {}, {}, {}).ok());
  // hpke_public_key refuses private keys of the wrong size, including empty.
  EXPECT_FALSE(hpke_public_key(Bytes(31, 1)).ok());
  EXPECT_FALSE(hpke_public_key({}).ok());
}

TEST(Hpke, ConcurrentUseFromSeveralThreads) {
  auto recipient = generate_hpke_key_pair();
  ASSERT_TRUE(recipient.ok());
  // The threads count failures in an atomic, and the count is checked once after all joins instead
  // of asserting inside the threads.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        // The plaintext length i runs from 0 to 24, so each thread also seals an empty plaintext.
        const Bytes plaintext(static_cast<std::size_t>(i), 0x33);
        auto sealed = encrypt_with_label(recipient->public_key, "Thread", to_bytes("ctx"), plaintext);
        if (!sealed.ok()) {
          ++failures;
          continue;
        }
        auto opened = decrypt_with_label(recipient->private_key.view(), "Thread", to_bytes("ctx"),
                                         sealed->kem_output, sealed->ciphertext);
        if (!opened.ok() || opened->reveal() != plaintext) ++failures;
      }
    });
  }
  // Every thread is joined before failures is read, so all increments are counted.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

// One prepared signing key and one prepared verification key, shared by
// several threads at once, as the worker pool shares them.
TEST(Signature, PreparedKeysSharedBySeveralThreads) {
  auto pair = generate_signature_key_pair();
  ASSERT_TRUE(pair.ok());
  // One SigningKey and one VerificationKey are captured by reference and shared by all four
  // threads, which call only their const methods.
  const auto signer = SigningKey::import(pair->private_key.view());
  const auto checker = VerificationKey::import(pair->public_key);
  ASSERT_TRUE(signer.ok() && checker.ok());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value so each thread signs its own messages {t, i}, from 0 to 3 in the
    // first byte.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const Bytes message{static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i)};
        auto signature = signer->sign(message);
        // Ed25519 signing is deterministic, so the prepared signer must give the same bytes as the
        // plain sign function. The check also needs a verify of {0xff, i} to fail, and 0xff never
        // equals any t.
        auto expected = sign(pair->private_key.view(), message);
        if (!signature.ok() || !expected.ok() || *signature != *expected || !checker->verify(message, *signature) ||
            checker->verify(Bytes{0xff, static_cast<std::uint8_t>(i)}, *signature)) {
          ++failures;
        }
      }
    });
  }
  // All threads are joined before the shared counter is read.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace mls::crypto
