#pragma once

// A group's membership as the caller sees it, and the gate that holds it
// against what the caller approved.

#include <string>
#include <vector>

#include "engine/src/lib/json_rules.h"
#include "engine/src/lib/outcome.h"
#include "mls/group/leaf_member.h"

namespace engine {

// The compact JSON text of a value, by which rosters are ordered bytewise.
std::string roster_sort_key(const Json& value);

// Sorted Roster entries {"identity", "signature_key"} of every member;
// "MLS operation rejected" when a member's credential is not basic.
Outcome<Json> roster(const std::vector<mls::LeafMember>& members);
Outcome<Json> roster(const std::vector<mls::MemberView>& members);

// The group's roster must equal the request's "approved_members".
Check approve_roster(const std::vector<mls::LeafMember>& members, const Json& request);
// approve_roster(), giving roster() on success; the roster is built once.
Outcome<Json> approved_roster(const std::vector<mls::LeafMember>& members, const Json& request);

// The first member, in leaf order, with a basic credential of this identity.
const mls::LeafMember* member_by_identity(const std::vector<mls::LeafMember>& members, mls::BytesView identity);

}  // namespace engine
