#pragma once

// What the first byte of an mls_decode input names: the structure that the
// rest is decoded as. Shared with the seed generator.

#include <cstdint>

namespace engine::fuzz {

enum class DecodeKind : std::uint8_t {
  mls_message,
  key_package,
  welcome,
  group_info,
  ratchet_tree,
  group_secrets,
  framed_content,
  public_message,
  private_message,
  commit,
  proposal,
  add_proposal,
  update_proposal,
  remove_proposal,
  psk_proposal,
  reinit_proposal,
  external_init_proposal,
  group_context_extensions_proposal,
  leaf_node,
  update_path,
  group_context,
  application_content,  // PrivateMessageContent of each content type
  proposal_content,
  commit_content,
  sender_data,
  authenticated_content,
  encrypted_group_secrets,
  count
};

}  // namespace engine::fuzz
