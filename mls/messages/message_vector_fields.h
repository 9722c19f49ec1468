/*
 * Pairs each field name of messages.json with a function that decodes bytes and re-encodes the
 * result, so tests can compare output against input. round_trip turns any decode function into
 * that shape, and bytes_of picks the matching encoder. The table is built once on first use and
 * shared by every caller.
 */
#pragma once

// Test helper: the fields of messages.json and the decoder of each, as
// "decode then re-encode" functions.

#include <functional>
#include <vector>

#include "mls/messages/commit.h"
#include "mls/messages/mls_message.h"
#include "mls/messages/proposal.h"
#include "mls/messages/tree_nodes.h"
#include "mls/messages/welcome.h"

namespace mls::testing {

using RoundTrip = std::function<Result<Bytes>(BytesView)>;

template <class T>
Bytes bytes_of(const T& value) {
  return encode(value);
}
// encode of GroupSecrets returns a type whose bytes are reached through reveal, so this overload
// unwraps them.
inline Bytes bytes_of(const GroupSecrets& value) { return encode(value).reveal(); }

template <class T>
RoundTrip round_trip(Result<T> (*decode)(BytesView)) {
  return [decode](BytesView data) -> Result<Bytes> {
    auto decoded = decode(data);
    // A decode failure passes through unchanged, keeping its reason for tests that check why input
    // was refused.
    if (!decoded) return decoded.error();
    return bytes_of(*decoded);
  };
}

struct MessageField {
  const char* name;
  RoundTrip codec;
};

inline const std::vector<MessageField>& message_fields() {
  static const std::vector<MessageField> fields = {
      {"mls_welcome", round_trip(&decode_mls_message)},
      {"mls_group_info", round_trip(&decode_mls_message)},
      {"mls_key_package", round_trip(&decode_mls_message)},
      {"ratchet_tree", round_trip(&decode_ratchet_tree)},
      {"group_secrets", round_trip(&decode_group_secrets)},
      {"add_proposal", round_trip(&decode_add_proposal)},
      {"update_proposal", round_trip(&decode_update_proposal)},
      {"remove_proposal", round_trip(&decode_remove_proposal)},
      {"pre_shared_key_proposal", round_trip(&decode_pre_shared_key_proposal)},
      {"re_init_proposal", round_trip(&decode_re_init_proposal)},
      {"external_init_proposal", round_trip(&decode_external_init_proposal)},
      {"group_context_extensions_proposal", round_trip(&decode_group_context_extensions_proposal)},
      {"commit", round_trip(&decode_commit)},
      {"public_message_application", round_trip(&decode_mls_message)},
      {"public_message_proposal", round_trip(&decode_mls_message)},
      {"public_message_commit", round_trip(&decode_mls_message)},
      {"private_message", round_trip(&decode_mls_message)},
  };
  return fields;
}

}  // namespace mls::testing
