// The labeled functions against the official crypto-basics vectors, plus the
// properties the vectors cannot show (fresh signatures and encryptions,
// tampering, the bounds of the KDF, wrong key sizes).

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "mls/crypto/labeled_sealer.h"
#include "mls/crypto/suite.h"
#include "mls/testing/vectors.h"

namespace mls::crypto {
namespace {

using mls::testing::hex;

// Renders a Secret through its view as lowercase hex so derived secrets compare directly with the
// vector's "out" strings.
std::string hex_of(const Secret& s) { return to_hex(s.view()); }

// One row per field of a crypto-basics entry; each checks our function
// against the vector and, where the vector cannot show it, what else must
// hold (fresh output verifies or opens, tampering is refused).
struct VectorRow {
  // The key of a crypto-basics entry whose object is handed to check.
  const char* field;
  // Receives only that sub-object, not the whole entry, and reports through gtest expectations
  // instead of returning a result.
  std::function<void(const nlohmann::json&)> check;
};

// First checks the vector against our verify and public key derivation, then re-signs to compare
// bytes, then confirms that changing any one of signature, label or content is refused.
void check_sign_with_label(const nlohmann::json& t) {
  const Bytes priv = hex(t["priv"]), pub = hex(t["pub"]), content = hex(t["content"]);
  const Bytes given = hex(t["signature"]);
  const std::string label = t["label"].get<std::string>();

  EXPECT_TRUE(verify_with_label(pub, label, content, given));
  auto derived = signature_public_key(priv);
  ASSERT_TRUE(derived.ok());
  EXPECT_EQ(*derived, pub);

  auto fresh = sign_with_label(priv, label, content);
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(*fresh, given) << "Ed25519 is deterministic";

  Bytes tampered = given;
  // Flips one bit in byte 10, inside the first 32-byte half (R), so a single-bit change must
  // already break verification.
  tampered[10] ^= 0x01;
  EXPECT_FALSE(verify_with_label(pub, label, content, tampered));
  // Appending one character to the label changes what was signed, so the same signature no longer
  // matches.
  EXPECT_FALSE(verify_with_label(pub, label + "x", content, given));
  Bytes other_content = content;
  // A trailing zero byte on the content must also be refused.
  other_content.push_back(0);
  EXPECT_FALSE(verify_with_label(pub, label, other_content, given));
  // The label is part of what is signed, not the bare content.
  EXPECT_FALSE(verify(pub, content, given));
}

// Opens the vector's fixed encryption, round-trips fresh ones, checks the multi-recipient sealer
// against decrypt_with_label, then refuses a changed label, context, encapsulation or ciphertext.
void check_encrypt_with_label(const nlohmann::json& t) {
  const Bytes priv = hex(t["priv"]), pub = hex(t["pub"]), context = hex(t["context"]);
  const Bytes plaintext = hex(t["plaintext"]), kem_output = hex(t["kem_output"]), ciphertext = hex(t["ciphertext"]);
  const std::string label = t["label"].get<std::string>();

  auto derived = hpke_public_key(priv);
  ASSERT_TRUE(derived.ok());
  EXPECT_EQ(*derived, pub);

  auto opened = decrypt_with_label(priv, label, context, kem_output, ciphertext);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened->reveal(), plaintext);

  // A fresh encryption is randomized, so it cannot equal the vector; it is only checked by opening
  // it again.
  auto fresh = encrypt_with_label(pub, label, context, plaintext);
  ASSERT_TRUE(fresh.ok());
  auto reopened = decrypt_with_label(priv, label, context, fresh->kem_output, fresh->ciphertext);
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(reopened->reveal(), plaintext);

  // The sealer for many recipients gives what decrypt_with_label opens.
  auto sealer = LabeledSealer::create(label, context);
  ASSERT_TRUE(sealer.ok());
  // Two seals from one sealer show it can be reused for several recipients with the same label and
  // context.
  for (int i = 0; i < 2; ++i) {
    auto sealed = sealer->seal(pub, plaintext);
    ASSERT_TRUE(sealed.ok());
    auto unsealed = decrypt_with_label(priv, label, context, sealed->kem_output, sealed->ciphertext);
    ASSERT_TRUE(unsealed.ok());
    EXPECT_EQ(unsealed->reveal(), plaintext);
    // The context is bound into the encryption: opening with an empty context instead of the
    // vector's must fail.
    EXPECT_FALSE(decrypt_with_label(priv, label, {}, sealed->kem_output, sealed->ciphertext).ok());
  }
  // A public key one byte short of 32 is refused by seal rather than used.
  EXPECT_FALSE(sealer->seal(BytesView(pub).first(31), plaintext).ok());

  EXPECT_FALSE(decrypt_with_label(priv, label + "x", context, kem_output, ciphertext).ok());
  EXPECT_FALSE(decrypt_with_label(priv, label, {}, kem_output, ciphertext).ok());
  // The encapsulation truncated to 31 bytes must fail before any decryption is tried.
  EXPECT_FALSE(decrypt_with_label(priv, label, context, BytesView(kem_output).first(31), ciphertext).ok());
  Bytes tampered = ciphertext;
  // Flipping the last ciphertext byte must make authentication fail.
  tampered.back() ^= 0x01;
  EXPECT_FALSE(decrypt_with_label(priv, label, context, kem_output, tampered).ok());
}

// Each entry of the file is checked for all six fields, so a vector file that lacks a field fails
// instead of being skipped.
TEST(CryptoBasics, EveryFieldOfEveryEntry) {
  MLS_LOAD_VECTORS_OR_SKIP(vectors, "crypto-basics.json");
  // Four derivations compared inline, plus the signing and encryption checks defined above.
  const VectorRow rows[] = {
      {"ref_hash",
       [](const nlohmann::json& t) {
         EXPECT_EQ(to_hex(ref_hash(t["label"].get<std::string>(), hex(t["value"]))), t["out"].get<std::string>());
       }},
      {"expand_with_label",
       [](const nlohmann::json& t) {
         // The output length is taken from the vector, so each entry exercises its own length.
         const Secret out = expand_with_label(hex(t["secret"]), t["label"].get<std::string>(), hex(t["context"]),
                                              t["length"].get<std::size_t>());
         EXPECT_EQ(hex_of(out), t["out"].get<std::string>());
       }},
      {"derive_secret",
       [](const nlohmann::json& t) {
         EXPECT_EQ(hex_of(derive_secret(hex(t["secret"]), t["label"].get<std::string>())),
                   t["out"].get<std::string>());
       }},
      {"derive_tree_secret",
       [](const nlohmann::json& t) {
         // The generation is read as a 32-bit unsigned value, matching derive_tree_secret's
         // parameter type.
         const Secret out = derive_tree_secret(hex(t["secret"]), t["label"].get<std::string>(),
                                               t["generation"].get<std::uint32_t>(), t["length"].get<std::size_t>());
         EXPECT_EQ(hex_of(out), t["out"].get<std::string>());
       }},
      {"sign_with_label", check_sign_with_label},
      {"encrypt_with_label", check_encrypt_with_label},
  };
  // Entries in the outer loop and fields in the inner one; at() throws for a missing field, which
  // gtest reports as a failure.
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    for (const auto& row : rows) {
      // Failures carry the field and entry, for example "derive_secret of entry 3".
      SCOPED_TRACE(std::string(row.field) + " of entry " + std::to_string(i));
      row.check(vectors[i].at(row.field));
    }
  }
}

// HKDF expand gives at most 255 blocks of kHashSize (32) bytes, 8160 in all; 8161 and 65536 are
// over that bound and give an empty Secret, while exactly 8160 succeeds.
TEST(Labeled, LengthsBeyondTheKdfGiveEmptySecrets) {
  const Bytes secret(kHashSize, 5);
  EXPECT_TRUE(expand_with_label(secret, "x", {}, 65536).empty());
  EXPECT_TRUE(expand_with_label(secret, "x", {}, 255 * kHashSize + 1).empty());
  EXPECT_EQ(expand_with_label(secret, "x", {}, 255 * kHashSize).size(), 255 * kHashSize);
}

// Keys one byte short of the 32 they need give a failed Result or false; an exception would fail
// the test.
TEST(Labeled, WrongKeySizesFailWithoutThrowing) {
  EXPECT_FALSE(sign_with_label(Bytes(31, 1), "l", {}).ok());
  EXPECT_FALSE(verify_with_label(Bytes(31, 1), "l", {}, Bytes(64, 0)));
  EXPECT_FALSE(encrypt_with_label(Bytes(31, 1), "l", {}, {}).ok());
  // The 32-byte encapsulation and 16-byte ciphertext have plausible sizes, so only the private key
  // size is at fault.
  EXPECT_FALSE(decrypt_with_label(Bytes(31, 1), "l", {}, Bytes(32, 9), Bytes(16, 0)).ok());
}

}  // namespace
}  // namespace mls::crypto
