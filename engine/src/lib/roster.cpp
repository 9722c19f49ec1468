#include "engine/src/lib/roster.h"

#include <algorithm>
#include <utility>

#include "engine/src/lib/base64.h"
#include "engine/src/lib/errors.h"
#include "engine/src/lib/request.h"

namespace engine {

namespace {

using Keyed = std::vector<std::pair<std::string, Json>>;

// Stable sort by the compact text of each value, each text rendered once.
Json sorted(Keyed keyed) {
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  out.get_ref<Json::array_t&>().reserve(keyed.size());
  for (auto& entry : keyed) out.push_back(std::move(entry.second));
  return out;
}

mls::Result<mls::BytesView> identity_of(const mls::LeafMember& member) {
  const auto* basic = std::get_if<mls::BasicCredential>(&member.credential.content);
  if (basic == nullptr) return mls::fail("credential is not basic");
  return mls::BytesView(basic->identity);
}
mls::Result<mls::BytesView> identity_of(const mls::MemberView& member) { return mls::basic_identity(member); }

// Each member's entry with its sort key. Base64 needs no escaping, so the
// key is the entry's compact text put together directly.
template <class Member>
Outcome<Keyed> keyed_roster(const std::vector<Member>& members) {
  Keyed keyed;
  keyed.reserve(members.size());
  for (const auto& member : members) {
    auto identity = identity_of(member);
    if (!identity.ok()) return rejected();
    std::string id = base64_encode(*identity);
    std::string key = base64_encode(member.signature_key);
    std::string text = "{\"identity\":\"" + id + "\",\"signature_key\":\"" + key + "\"}";
    keyed.emplace_back(std::move(text), Json{{"identity", std::move(id)}, {"signature_key", std::move(key)}});
  }
  return keyed;
}

}  // namespace

std::string roster_sort_key(const Json& value) { return write_json(value); }

Outcome<Json> roster(const std::vector<mls::LeafMember>& members) {
  auto keyed = keyed_roster(members);
  if (!keyed.ok()) return keyed.failure();
  return sorted(std::move(*keyed));
}

Outcome<Json> roster(const std::vector<mls::MemberView>& members) {
  auto keyed = keyed_roster(members);
  if (!keyed.ok()) return keyed.failure();
  return sorted(std::move(*keyed));
}

Outcome<Json> approved_roster(const std::vector<mls::LeafMember>& members, const Json& request) {
  const Json* approved = member(request, "approved_members");
  if (approved == nullptr || !approved->is_array()) return Failure{text::kApprovedRosterRequired};
  auto actual = keyed_roster(members);
  if (!actual.ok()) return actual.failure();
  // Equal compact texts mean equal values here: a roster holds only objects
  // of two strings, so an approved value with a number anywhere is unequal
  // whatever the number's kind, under either comparison.
  if (approved->size() != actual->size()) return Failure{text::kMembershipDiffers};
  std::vector<std::string> wanted;
  wanted.reserve(approved->size());
  for (const auto& value : *approved) wanted.push_back(roster_sort_key(value));
  std::vector<const std::string*> have;
  have.reserve(actual->size());
  for (const auto& entry : *actual) have.push_back(&entry.first);
  std::sort(wanted.begin(), wanted.end());
  std::sort(have.begin(), have.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (wanted[i] != *have[i]) return Failure{text::kMembershipDiffers};
  }
  return sorted(std::move(*actual));
}

Check approve_roster(const std::vector<mls::LeafMember>& members, const Json& request) {
  auto checked = approved_roster(members, request);
  if (!checked.ok()) return checked.failure();
  return Done{};
}

const mls::LeafMember* member_by_identity(const std::vector<mls::LeafMember>& members, mls::BytesView identity) {
  for (const auto& member : members) {
    auto found = mls::basic_identity(member.credential);
    if (found.ok() && mls::equal(*found, identity)) return &member;
  }
  return nullptr;
}

}  // namespace engine
