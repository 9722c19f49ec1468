#include "engine/src/lib/roster.h"

#include <algorithm>
#include <utility>

#include "engine/src/lib/base64.h"
#include "engine/src/lib/errors.h"
#include "engine/src/lib/request.h"

namespace engine {

namespace {

// Stable sort by the compact text of each value, each text rendered once.
Json sorted(const Json& array) {
  std::vector<std::pair<std::string, const Json*>> keyed;
  keyed.reserve(array.size());
  for (const auto& value : array) keyed.emplace_back(roster_sort_key(value), &value);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (const auto& entry : keyed) out.push_back(*entry.second);
  return out;
}

}  // namespace

std::string roster_sort_key(const Json& value) { return write_json(value); }

Outcome<Json> roster(const std::vector<mls::LeafMember>& members) {
  Json entries = Json::array();
  for (const auto& member : members) {
    auto identity = mls::basic_identity(member.credential);
    if (!identity.ok()) return rejected();
    entries.push_back({{"identity", base64_encode(*identity)}, {"signature_key", base64_encode(member.signature_key)}});
  }
  return sorted(entries);
}

Check approve_roster(const std::vector<mls::LeafMember>& members, const Json& request) {
  const Json* approved = member(request, "approved_members");
  if (approved == nullptr || !approved->is_array()) return Failure{text::kApprovedRosterRequired};
  const Json approved_sorted = sorted(*approved);
  auto actual = roster(members);
  if (!actual.ok()) return actual.failure();
  // A roster holds only objects of two strings, so an approved value with a
  // number anywhere is unequal whatever the number's kind.
  if (*actual != approved_sorted) return Failure{text::kMembershipDiffers};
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
