/*
 * Encodes, stores, finds and erases the record that keeps a KeyPackage's two private keys beside
 * the package itself. A format byte and a flags byte lead, then the init and encryption private
 * keys at fixed offsets, then the encoded KeyPackage. Records are keyed by "kp" followed by the
 * KeyPackageRef.
 */
#include "mls/keypackage/held_key_package.h"

#include <algorithm>
#include <utility>

#include "mls/common/reasons.h"
#include "mls/crypto/suite.h"
#include "mls/keypackage/key_package_ref.h"

namespace mls::keypackage {
namespace {

constexpr std::uint8_t kFormat = 1;
constexpr std::uint8_t kFlagLastResort = 1;
// Format and flags bytes plus both private keys: 2 + 2 * 32 = 66 bytes, the offset at which the
// KeyPackage starts.
constexpr std::size_t kHeaderSize = 2 + 2 * crypto::kKemPrivateSize;

}  // namespace

Bytes key_package_record_key(BytesView key_package_ref) {
  Bytes key(2 + key_package_ref.size());
  key[0] = 'k';
  key[1] = 'p';
  std::copy(key_package_ref.begin(), key_package_ref.end(), key.begin() + 2);
  return key;
}

Result<Secret> encode_held_key_package(const HeldKeyPackage& held) {
  if (held.init_private_key.size() != crypto::kKemPrivateSize ||
      held.encryption_private_key.size() != crypto::kKemPrivateSize) {
    return fail(RecordReason::wrong_key_size);
  }
  const Bytes key_package = encode(held.key_package);
  // Sized once, so no reallocation leaves private key bytes behind.
  Secret out(kHeaderSize + key_package.size());
  std::uint8_t* p = out.data();
  *p++ = kFormat;
  *p++ = held.last_resort ? kFlagLastResort : 0;
  for (const Secret* key : {&held.init_private_key, &held.encryption_private_key}) {
    std::copy(key->data(), key->data() + key->size(), p);
    p += crypto::kKemPrivateSize;
  }
  std::copy(key_package.begin(), key_package.end(), p);
  return out;
}

Result<HeldKeyPackage> decode_held_key_package(BytesView record) {
  // A format other than 1, or any flag bit besides last resort, makes the record malformed rather
  // than being ignored.
  if (record.size() < kHeaderSize || record[0] != kFormat || (record[1] & ~kFlagLastResort) != 0) {
    return fail(RecordReason::malformed);
  }
  // The whole remainder must decode as the KeyPackage; the tests expect a record cut short by one
  // byte or extended by one to fail.
  auto key_package = decode_key_package(record.subspan(kHeaderSize));
  MLS_TRY(key_package);
  HeldKeyPackage held;
  held.key_package = std::move(*key_package);
  held.last_resort = (record[1] & kFlagLastResort) != 0;
  held.init_private_key = Secret(record.subspan(2, crypto::kKemPrivateSize));
  held.encryption_private_key = Secret(record.subspan(2 + crypto::kKemPrivateSize, crypto::kKemPrivateSize));
  return held;
}

Status keep_key_package(Store& store, const HeldKeyPackage& held) {
  auto record = encode_held_key_package(held);
  MLS_TRY(record);
  store.put(key_package_record_key(key_package_ref(held.key_package)), std::move(*record));
  return {};
}

Result<std::optional<HeldKeyPackage>> find_key_package(const Store& store, BytesView key_package_ref_value) {
  const Secret* record = store.get(key_package_record_key(key_package_ref_value));
  if (record == nullptr) return std::optional<HeldKeyPackage>{};
  auto held = decode_held_key_package(record->view());
  MLS_TRY(held);
  // A record found under one ref but holding another package is refused instead of returned as if
  // it were the one asked for.
  if (!equal(key_package_ref(held->key_package), key_package_ref_value)) {
    return fail(RecordReason::other_key_package);
  }
  return std::optional<HeldKeyPackage>(std::move(*held));
}

void forget_key_package(Store& store, BytesView key_package_ref_value) {
  store.erase(key_package_record_key(key_package_ref_value));
}

}  // namespace mls::keypackage
