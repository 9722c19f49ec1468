// SHA-256, HMAC, HKDF, AES-128-GCM, Ed25519 and randomness against published
// vectors (FIPS 180-2, RFC 4231, RFC 5869, the GCM paper's test cases,
// RFC 8032), and their refusal of malformed input.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mls/crypto/suite.h"

namespace mls::crypto {
namespace {

// Hex of a Secret, for comparing derived secrets with the published strings.
std::string hex_of(const Secret& s) { return to_hex(s.view()); }

// Digests of the empty message and of "abc".
TEST(Hash, Sha256KnownAnswers) {
  EXPECT_EQ(to_hex(hash({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(to_hex(hash(to_bytes("abc"))), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// HMAC of the "Jefe" key case, then an empty key with an empty message, which must still give a
// full tag.
TEST(Mac, HmacSha256KnownAnswers) {
  EXPECT_EQ(to_hex(mac(to_bytes("Jefe"), to_bytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(to_hex(mac({}, {})), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// mac_equal is true only for equal lengths and equal bytes; two empty inputs count as equal.
TEST(Mac, EqualityNeedsSameLengthAndBytes) {
  const Bytes tag = mac(to_bytes("key"), to_bytes("data"));
  Bytes flipped = tag;
  // Flipping a bit in the last byte of the 32-byte tag.
  flipped[31] ^= 0x01;
  EXPECT_TRUE(mac_equal(tag, tag));
  EXPECT_FALSE(mac_equal(tag, flipped));
  // A 31-byte prefix matches byte for byte but must still be unequal, as the lengths differ.
  EXPECT_FALSE(mac_equal(tag, BytesView(tag).first(31)));
  EXPECT_TRUE(mac_equal({}, {}));
}

// Extract with a 13-byte salt over 22 bytes of 0x0b, then expand to 42 bytes, one full 32-byte
// block plus ten bytes of a second.
TEST(Hkdf, Rfc5869Case1) {
  const Bytes ikm(22, 0x0b);
  const Secret prk = extract(from_hex("000102030405060708090a0b0c"), ikm);
  EXPECT_EQ(hex_of(prk), "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5");
  EXPECT_EQ(hex_of(expand(prk.view(), from_hex("f0f1f2f3f4f5f6f7f8f9"), 42)),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

// The same input keying material with neither salt nor info.
TEST(Hkdf, Rfc5869Case3EmptySaltAndInfo) {
  const Bytes ikm(22, 0x0b);
  const Secret prk = extract({}, ikm);
  EXPECT_EQ(hex_of(prk), "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04");
  EXPECT_EQ(hex_of(expand(prk.view(), {}, 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

// Extract is HMAC keyed by the salt over the input keying material; an empty salt must act as
// kHashSize zero bytes, and an empty input still gives a full output.
TEST(Hkdf, ExtractIsHmacEvenWithEmptyInput) {
  EXPECT_EQ(extract(to_bytes("salt"), {}).reveal(), mac(to_bytes("salt"), {}));
  EXPECT_EQ(extract({}, {}).reveal(), mac(Bytes(kHashSize, 0), {}));
}

// Zero length gives an empty Secret; 255 * 32 = 8160 bytes is the longest allowed and 8161 gives
// an empty Secret.
TEST(Hkdf, ExpandLengthsUpToTheLimit) {
  const Secret prk = extract({}, to_bytes("ikm"));
  EXPECT_TRUE(expand(prk.view(), {}, 0).empty());
  // Expands the most the KDF allows, so every block up to 255 is produced.
  const Secret longest = expand(prk.view(), to_bytes("info"), 255 * kHashSize);
  ASSERT_EQ(longest.size(), 255 * kHashSize);
  // Every output is a prefix of a longer one.
  EXPECT_TRUE(equal(expand(prk.view(), to_bytes("info"), 33).view(), longest.view().first(33)));
  EXPECT_TRUE(expand(prk.view(), {}, 255 * kHashSize + 1).empty());
}

// The test cases 1 to 4 of "The Galois/Counter Mode of Operation" (McGrew and Viega).
TEST(Aead, Aes128GcmKnownAnswers) {
  // All-zero 16-byte key and 12-byte nonce; an empty plaintext seals to the 16-byte tag alone.
  const Bytes zero_key(16, 0), zero_nonce(12, 0);
  auto empty = aead_seal(zero_key, zero_nonce, {}, {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(to_hex(*empty), "58e2fccefa7e3061367f1d57a4e7455a");

  // One zero block gives 16 bytes of ciphertext followed by the 16-byte tag.
  auto block = aead_seal(zero_key, zero_nonce, {}, Bytes(16, 0));
  ASSERT_TRUE(block.ok());
  EXPECT_EQ(to_hex(*block), "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf");

  // A case with additional data and a plaintext that is not a whole number of blocks.
  const Bytes key = from_hex("feffe9928665731c6d6a8f9467308308");
  const Bytes nonce = from_hex("cafebabefacedbaddecaf888");
  const Bytes plaintext = from_hex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
      "57ba637b39");
  const Bytes aad = from_hex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  auto sealed = aead_seal(key, nonce, aad, plaintext);
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(to_hex(*sealed),
            "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0a"
            "ac973d58e091"
            "5bc94fbc3221a5db94fae95ae7121a47");
  // The sealed bytes must open back to the plaintext with the same key, nonce and additional data.
  auto opened = aead_open(key, nonce, aad, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(*opened, plaintext);
}

// Sizes from empty through one below, at and above one 16-byte block, up to 100000 bytes; sealed
// output is always the plaintext plus kAeadTagSize.
TEST(Aead, RoundTripsLargeAndEmptyMessages) {
  const Bytes key(16, 7), nonce(12, 9);
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 1024u, 100000u}) {
    const Bytes plaintext(size, 0x5a);
    auto sealed = aead_seal(key, nonce, to_bytes("aad"), plaintext);
    ASSERT_TRUE(sealed.ok()) << size;
    EXPECT_EQ(sealed->size(), size + kAeadTagSize);
    auto opened = aead_open(key, nonce, to_bytes("aad"), *sealed);
    ASSERT_TRUE(opened.ok()) << size;
    EXPECT_EQ(*opened, plaintext);
    // Key material opens the same way, straight into a Secret.
    auto secret = aead_open_secret(key, nonce, to_bytes("aad"), *sealed);
    ASSERT_TRUE(secret.ok()) << size;
    EXPECT_EQ(secret->reveal(), plaintext);
    (*sealed)[size] ^= 1;
    EXPECT_FALSE(aead_open_secret(key, nonce, to_bytes("aad"), *sealed).ok()) << size;
  }
}

// Each case changes one thing in a valid sealed message; every one must be refused.
TEST(Aead, RefusesMalformedOrTamperedInput) {
  const Bytes key(16, 1), nonce(12, 2), aad = to_bytes("header");
  const Bytes plaintext = to_bytes("attack at dawn");
  const auto sealed = aead_seal(key, nonce, aad, plaintext);
  ASSERT_TRUE(sealed.ok());

  struct Inputs {
    Bytes key, nonce, aad, ciphertext;
  };
  const struct {
    const char* name;
    std::function<void(Inputs&)> change;
  } cases[] = {
      {"key of 15 bytes", [](Inputs& in) { in.key.pop_back(); }},
      {"key of 17 bytes", [](Inputs& in) { in.key.push_back(0); }},
      {"empty key", [](Inputs& in) { in.key.clear(); }},
      {"nonce of 11 bytes", [](Inputs& in) { in.nonce.pop_back(); }},
      {"nonce of 13 bytes", [](Inputs& in) { in.nonce.push_back(0); }},
      {"empty nonce", [](Inputs& in) { in.nonce.clear(); }},
      {"other key", [](Inputs& in) { in.key[0] ^= 1; }},
      {"other nonce", [](Inputs& in) { in.nonce[11] ^= 1; }},
      {"tampered tag", [](Inputs& in) { in.ciphertext.back() ^= 0x80; }},
      {"tampered body", [](Inputs& in) { in.ciphertext.front() ^= 0x01; }},
      {"wrong aad", [](Inputs& in) { in.aad.back() ^= 0x01; }},
      {"missing aad", [](Inputs& in) { in.aad.clear(); }},
      {"truncated by one byte", [](Inputs& in) { in.ciphertext.pop_back(); }},
      {"tag only, body dropped", [](Inputs& in) { in.ciphertext.erase(in.ciphertext.begin(), in.ciphertext.end() - 16); }},
      {"shorter than a tag", [](Inputs& in) { in.ciphertext.resize(15); }},
      {"empty ciphertext", [](Inputs& in) { in.ciphertext.clear(); }},
      {"extra byte", [](Inputs& in) { in.ciphertext.push_back(0); }},
  };
  for (const auto& c : cases) {
    // Inputs start from the valid values again for each case, so changes never accumulate.
    Inputs in{key, nonce, aad, *sealed};
    c.change(in);
    EXPECT_FALSE(aead_open(in.key, in.nonce, in.aad, in.ciphertext).ok()) << c.name;
  }
  // Seal checks sizes too: a 15-byte key and a 16-byte nonce are refused; 16 and 12 are required.
  EXPECT_FALSE(aead_seal(Bytes(15, 0), nonce, aad, plaintext).ok());
  EXPECT_FALSE(aead_seal(key, Bytes(16, 0), aad, plaintext).ok());
}

// RFC 8032 section 7.1, test 1 (empty message).
TEST(Signature, Ed25519Rfc8032Test1) {
  // The 32-byte seed is the private key form these functions take.
  const Bytes seed = from_hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Bytes public_key = from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const Bytes expected = from_hex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
      "655141438e7a100b");
  auto derived = signature_public_key(seed);
  ASSERT_TRUE(derived.ok());
  EXPECT_EQ(*derived, public_key);
  auto signature = sign(seed, {});
  ASSERT_TRUE(signature.ok());
  EXPECT_EQ(*signature, expected);
  EXPECT_TRUE(verify(public_key, {}, expected));

  // The same through keys made ready once, each used more than once.
  auto signer = SigningKey::import(seed);
  ASSERT_TRUE(signer.ok());
  EXPECT_EQ(signer->public_key(), public_key);
  auto checker = VerificationKey::import(public_key);
  ASSERT_TRUE(checker.ok());
  // Two rounds show that a prepared key gives the same signature and verdict on each reuse.
  for (int i = 0; i < 2; ++i) {
    auto again = signer->sign({});
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, expected);
    EXPECT_TRUE(checker->verify({}, expected));
  }
  // And with the public key given rather than computed.
  auto paired = SigningKey::import_pair(seed, public_key);
  ASSERT_TRUE(paired.ok());
  EXPECT_EQ(paired->public_key(), public_key);
  auto from_pair = paired->sign({});
  ASSERT_TRUE(from_pair.ok());
  EXPECT_EQ(*from_pair, expected);
}

// Adds the group order L to the scalar S (little endian, second half).
Bytes add_group_order_to_s(Bytes signature) {
  // The group order as 32 little-endian bytes, added to S.
  const Bytes order = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  // Schoolbook addition from byte 32, the start of S, carrying upward; for example 0xf0 + 0xed =
  // 0x1dd stores 0xdd and carries 1. The carry out of the last byte is dropped, which the check on
  // the top byte keeps from mattering.
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const unsigned sum = signature[32 + i] + order[i] + carry;
    signature[32 + i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
  }
  return signature;
}

// Works from a freshly generated pair, first confirming its sizes and that the public key derives
// again from the seed.
TEST(Signature, RefusesMalformedTamperedAndMalleatedSignatures) {
  auto pair = generate_signature_key_pair();
  ASSERT_TRUE(pair.ok());
  ASSERT_EQ(pair->private_key.size(), kSignaturePrivateSize);
  ASSERT_EQ(pair->public_key.size(), kSignaturePublicSize);
  auto again = signature_public_key(pair->private_key.view());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, pair->public_key);

  const Bytes message = to_bytes("message");
  auto signature = sign(pair->private_key.view(), message);
  ASSERT_TRUE(signature.ok());
  ASSERT_TRUE(verify(pair->public_key, message, *signature));
  // A fresh signature's S is far below 2^253, so S + L still fits in 32 bytes.
  ASSERT_LT((*signature)[63], 0x10);

  auto other = generate_signature_key_pair();
  ASSERT_TRUE(other.ok());

  // The three inputs of a verification; each case edits a copy.
  struct Inputs {
    Bytes public_key, message, signature;
  };
  const struct {
    const char* name;
    std::function<void(Inputs&)> change;
  } cases[] = {
      {"public key of 31 bytes", [](Inputs& in) { in.public_key.pop_back(); }},
      {"public key of 33 bytes", [](Inputs& in) { in.public_key.push_back(0); }},
      {"empty public key", [](Inputs& in) { in.public_key.clear(); }},
      {"signature of 63 bytes", [](Inputs& in) { in.signature.pop_back(); }},
      {"signature of 65 bytes", [](Inputs& in) { in.signature.push_back(0); }},
      {"empty signature", [](Inputs& in) { in.signature.clear(); }},
      {"tampered R", [](Inputs& in) { in.signature[0] ^= 0x01; }},
      {"tampered S", [](Inputs& in) { in.signature[40] ^= 0x01; }},
      {"S plus the group order", [](Inputs& in) { in.signature = add_group_order_to_s(in.signature); }},
      {"other message", [](Inputs& in) { in.message.push_back('!'); }},
      {"other signer", [&](Inputs& in) { in.public_key = other->public_key; }},
      {"all-zero public key", [](Inputs& in) { in.public_key.assign(32, 0); }},
      {"all-0xff public key", [](Inputs& in) { in.public_key.assign(32, 0xff); }},
  };
  const auto prepared = VerificationKey::import(pair->public_key);
  ASSERT_TRUE(prepared.ok());
  // Each case is checked both through one-shot verify and through an imported VerificationKey.
  for (const auto& c : cases) {
    Inputs in{pair->public_key, message, *signature};
    c.change(in);
    EXPECT_FALSE(verify(in.public_key, in.message, in.signature)) << c.name;
    const auto key = VerificationKey::import(in.public_key);
    // Import itself may refuse the key, for example one of 31 bytes; either refusal counts.
    EXPECT_FALSE(key.ok() && key->verify(in.message, in.signature)) << c.name << " (prepared key)";
    // A refusal leaves a prepared key as it was.
    EXPECT_TRUE(prepared->verify(message, *signature)) << c.name;
  }

  // Wrong-size private keys, and a valid seed paired with a short public key, are refused at
  // import.
  EXPECT_FALSE(SigningKey::import(Bytes(31, 1)).ok());
  EXPECT_FALSE(SigningKey::import({}).ok());
  EXPECT_FALSE(SigningKey::import_pair(pair->private_key.view(), Bytes(31, 1)).ok());
  EXPECT_FALSE(SigningKey::import_pair(Bytes(31, 1), pair->public_key).ok());
  EXPECT_FALSE(sign(Bytes(31, 1), message).ok());
  EXPECT_FALSE(sign(Bytes(33, 1), message).ok());
  EXPECT_FALSE(sign({}, message).ok());
  // 64 bytes is refused as a private key; only the 32-byte seed is accepted.
  EXPECT_FALSE(signature_public_key(Bytes(64, 1)).ok());
}

// A request for zero bytes succeeds with an empty result; two 32-byte draws are expected to
// differ.
TEST(Random, GivesTheRequestedSizeAndFreshBytes) {
  auto none = random_bytes(0);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  auto a = random_bytes(32);
  auto b = random_bytes(32);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 32u);
  EXPECT_FALSE(*a == *b);
}

}  // namespace
}  // namespace mls::crypto
