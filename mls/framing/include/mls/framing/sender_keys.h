#pragma once

// How the caller hands over the signature keys of senders. The framing layer
// knows no ratchet tree, so the group supplies them.

#include <cstdint>
#include <functional>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/messages/framed_content.h"
#include "mls/tree/tree_math.h"

namespace mls::framing {

// The signature key of a PublicMessage's sender. The whole content is given
// because the keys of new members travel inside it (the Commit's UpdatePath
// leaf, the Add's KeyPackage). Fails for a sender the group does not know.
using SenderKeyLookup = std::function<Result<Bytes>(const FramedContent& content)>;

// The signature key of the member at `leaf_index`. Fails when that leaf is
// blank or outside the group's tree; it is asked before any ratchet key is
// used, so a non-member's sender data never advances a ratchet.
using MemberKeyLookup = std::function<Result<Bytes>(tree::LeafIndex leaf_index)>;

}  // namespace mls::framing
