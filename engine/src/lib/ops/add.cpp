// "group.add" and "group.add_many": devices enter a group only when their
// KeyPackage shows exactly the identity and signature key the caller approved.

#include <optional>
#include <vector>

#include "src/lib/clock.h"
#include "src/lib/device_signer.h"
#include "src/lib/errors.h"
#include "src/lib/group_loading.h"
#include "src/lib/ops/group_ops.h"
#include "src/lib/request.h"
#include "src/lib/roster.h"
#include "mls/keypackage/validate.h"

namespace engine {

namespace {

inline constexpr std::size_t kMaxDevices = 99;

// The keys under which one object carries a KeyPackage and its approval.
struct ApprovalKeys {
  FieldKey key_package;
  FieldKey identity;
  FieldKey signature_key;
};
constexpr ApprovalKeys kAddKeys{key::key_package, key::approved_identity, key::approved_signature_key};
constexpr ApprovalKeys kDeviceEntryKeys{key::key_package, key::identity, key::signature_key};

using mls::keypackage::VerifiedKeyPackage;

// The KeyPackage of one approval object, decoded, not yet verified.
template <class Source>
Outcome<mls::KeyPackage> read_key_package(const Source& source, const ApprovalKeys& keys) {
  auto encoded = decode(source, keys.key_package);
  if (!encoded.ok()) return encoded.error();
  auto key_package = mls::decode_key_package(*encoded);
  if (!key_package.ok()) return err(key_package.error());
  return std::move(key_package).value();
}

// The approval of a KeyPackage after its verification: the verdict first,
// then the identity, then the signature key.
template <class Source>
Outcome<VerifiedKeyPackage> approve(const Source& source, const ApprovalKeys& keys,
                                    mls::Result<VerifiedKeyPackage> verified) {
  if (!verified.ok()) return err(verified.error());
  const mls::LeafNode& leaf = verified->get().leaf_node;
  ENGINE_MLS(identity, mls::basic_identity(leaf.credential));

  auto approved_identity = field(source, keys.identity);
  if (!approved_identity.ok()) return approved_identity.error();
  if (!mls::equal(identity, bytes_of(*approved_identity))) return Failure::unapproved_device;
  auto approved_key = decode(source, keys.signature_key);
  if (!approved_key.ok()) return approved_key.error();
  if (!mls::equal(leaf.signature_key, *approved_key)) return Failure::unapproved_device;
  return std::move(*verified);
}

// The KeyPackages' signatures were checked by the approval; the group layer
// takes its verdict instead of checking them again.
Outcome<json::ObjectText> commit_additions(mls::group::Group& loaded, MlsPlatform& platform, const PrivateState& state,
                                           const std::vector<VerifiedKeyPackage>& key_packages) {
  ENGINE_MLS(output, mls::group::commit_add_members(loaded, signer_of(state), key_packages));
  auto applied = mls::group::apply_own_commit(loaded, platform.store);
  if (!applied.ok()) return err(applied.error());
  if (!output.welcome) return rejected();
  auto members = members_of(loaded);
  if (!members.ok()) return members.error();
  json::ObjectText result;
  result.base64("commit", mls::encode(output.commit))
      .unsigned_number("epoch", mls::group::current_epoch(loaded))
      .written("members", std::move(*members))
      .base64("welcome", mls::encode(*output.welcome));
  return result;
}

}  // namespace

Outcome<json::ObjectText> group_add(const Request& request, MlsPlatform& platform, const PrivateState& state) {
  auto loaded = group(platform.store, request);
  if (!loaded.ok()) return loaded.error();
  auto key_package = read_key_package(request, kAddKeys);
  if (!key_package.ok()) return key_package.error();
  auto approved =
      approve(request, kAddKeys, mls::keypackage::verify_key_package(std::move(*key_package), now_seconds()));
  if (!approved.ok()) return approved.error();
  std::vector<VerifiedKeyPackage> additions;
  additions.push_back(std::move(*approved));
  return commit_additions(*loaded, platform, state, additions);
}

Outcome<json::ObjectText> group_add_many(const Request& request, MlsPlatform& platform,
                                         const PrivateState& state) {
  auto loaded = group(platform.store, request);
  if (!loaded.ok()) return loaded.error();
  const auto devices = request.member("devices");
  if (!devices || !devices->is_array()) return Failure::missing_devices;
  const std::size_t count = json::Elements::count(*devices);
  if (count == 0 || count > kMaxDevices) return Failure::invalid_device_count;
  // The KeyPackages are decoded first and their signatures checked all at
  // once on the worker pool; the approval then goes entry by entry with each
  // entry's verdict, so the first entry that fails still decides the reply.
  // Decoding stops at the first entry that cannot be decoded, whose failure
  // comes after the approval of the entries before it.
  std::vector<json::Value> entries;
  std::vector<mls::KeyPackage> decoded;
  entries.reserve(count);
  decoded.reserve(count);
  std::optional<Failure> unreadable;
  json::Elements elements(*devices);
  json::Value entry;
  while (elements.next(entry)) {
    auto key_package = read_key_package(entry, kDeviceEntryKeys);
    if (!key_package.ok()) {
      unreadable = key_package.error();
      break;
    }
    entries.push_back(entry);
    decoded.push_back(std::move(*key_package));
  }
  auto verified = mls::keypackage::verify_key_packages(std::move(decoded), now_seconds());
  std::vector<VerifiedKeyPackage> additions;
  additions.reserve(verified.size());
  for (std::size_t i = 0; i < verified.size(); ++i) {
    auto approved = approve(entries[i], kDeviceEntryKeys, std::move(verified[i]));
    if (!approved.ok()) return approved.error();
    additions.push_back(std::move(*approved));
  }
  if (unreadable) return *unreadable;
  return commit_additions(*loaded, platform, state, additions);
}

}  // namespace engine
