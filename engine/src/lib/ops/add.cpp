// "group.add" and "group.add_many": devices enter a group only when their
// KeyPackage shows exactly the identity and signature key the caller approved.

#include "engine/src/lib/errors.h"
#include "engine/src/lib/group_reader.h"
#include "engine/src/lib/ops/group_ops.h"
#include "engine/src/lib/request.h"
#include "mls/keypackage/validate.h"

namespace engine {

namespace {

inline constexpr std::size_t kMaxDevices = 99;

// The keys under which one object carries a KeyPackage and its approval.
struct ApprovalKeys {
  const char* key_package;
  const char* identity;
  const char* signature_key;
};
constexpr ApprovalKeys kAddKeys{"key_package", "approved_identity", "approved_signature_key"};
constexpr ApprovalKeys kDeviceEntryKeys{"key_package", "identity", "signature_key"};

// The KeyPackage is verified before anything of the approval is read, the
// identity before the signature key.
template <class Source>
Outcome<mls::KeyPackage> approved_key_package(const Source& source, const ApprovalKeys& keys) {
  auto encoded = decode(source, keys.key_package);
  if (!encoded.ok()) return encoded.failure();
  ENGINE_MLS(key_package, mls::decode_key_package(*encoded));
  auto valid = mls::keypackage::validate_key_package(key_package, now_seconds());
  if (!valid.ok()) return err(valid.error());
  ENGINE_MLS(identity, mls::basic_identity(key_package.leaf_node.credential));

  auto approved_identity = field(source, keys.identity);
  if (!approved_identity.ok()) return approved_identity.failure();
  if (!mls::equal(identity, bytes_of(*approved_identity))) return Failure{text::kUnapprovedDevice};
  auto approved_key = decode(source, keys.signature_key);
  if (!approved_key.ok()) return approved_key.failure();
  if (!mls::equal(key_package.leaf_node.signature_key, *approved_key)) return Failure{text::kUnapprovedDevice};
  return key_package;
}

Outcome<json::ObjectText> commit_additions(mls::group::Group& loaded, MlsPlatform& platform, const PrivateState& state,
                               const std::vector<mls::KeyPackage>& key_packages) {
  ENGINE_MLS(output, mls::group::commit_add_members(loaded, platform.store, signer_of(state), key_packages));
  auto applied = mls::group::apply_own_commit(loaded, platform.store);
  if (!applied.ok()) return err(applied.error());
  if (!output.welcome) return rejected();
  auto members = members_of(loaded);
  if (!members.ok()) return members.failure();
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
  if (!loaded.ok()) return loaded.failure();
  auto key_package = approved_key_package(request, kAddKeys);
  if (!key_package.ok()) return key_package.failure();
  return commit_additions(*loaded, platform, state, {std::move(*key_package)});
}

Outcome<json::ObjectText> group_add_many(const Request& request, MlsPlatform& platform,
                                         const PrivateState& state) {
  auto loaded = group(platform.store, request);
  if (!loaded.ok()) return loaded.failure();
  const auto devices = request.member("devices");
  if (!devices || !devices->is_array()) return Failure{text::kMissingDevices};
  const std::size_t count = json::Elements::count(*devices);
  if (count == 0 || count > kMaxDevices) return Failure{text::kInvalidDeviceCount};
  std::vector<mls::KeyPackage> key_packages;
  key_packages.reserve(count);
  json::Elements entries(*devices);
  json::Value entry;
  while (entries.next(entry)) {
    auto key_package = approved_key_package(entry, kDeviceEntryKeys);
    if (!key_package.ok()) return key_package.failure();
    key_packages.push_back(std::move(*key_package));
  }
  return commit_additions(*loaded, platform, state, key_packages);
}

}  // namespace engine
