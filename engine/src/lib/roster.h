#pragma once

// A group's membership as the caller sees it, and the gate that holds it
// against what the caller approved.

#include <string>
#include <string_view>
#include <vector>

#include "mls/group/group.h"
#include "mls/group/leaf_member.h"
#include "src/lib/outcome.h"
#include "src/lib/request.h"
#include "src/lib/tree_memo.h"

namespace engine {

// The JSON text of the sorted Roster entries {"identity", "signature_key"}
// of every member, ordered by each entry's compact text; "MLS operation
// rejected" when a member's credential is not basic.
Outcome<std::string> roster(const std::vector<mls::MemberView>& members);

// The roster of the group's members, as every result's "members".
Outcome<std::string> members_of(const mls::group::Group& group);
Outcome<std::string> members_of(const mls::group::MessageGroup& group);
// The same as a view: into `memo` when the group was loaded with its tree
// (which then keeps the roster for the next request with that tree), else
// into `built`.
Outcome<std::string_view> members_of(const mls::group::MessageGroup& group, TreeMemo* memo, std::string& built);

// The group's roster, roster() built once, when it equals the request's
// "approved_members".
Outcome<std::string> approved_roster(const std::vector<mls::MemberView>& members, const Request& request);

// The first member, in leaf order, with a basic credential of this identity.
const mls::MemberView* member_by_identity(const std::vector<mls::MemberView>& members, mls::BytesView identity);

}  // namespace engine
