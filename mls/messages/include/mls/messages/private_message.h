#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mls/codec/codec.h"
#include "mls/messages/framed_content.h"
#include "mls/tree/tree_math.h"

namespace mls {

// PrivateMessage (RFC 9420 section 6.3).
struct PrivateMessage {
  Bytes group_id;
  std::uint64_t epoch = 0;
  ContentType content_type = ContentType::application;
  Bytes authenticated_data;
  Bytes encrypted_sender_data;
  Bytes ciphertext;
  bool operator==(const PrivateMessage&) const = default;
};

// The plaintext inside PrivateMessage.ciphertext. Its content type comes from
// the enclosing PrivateMessage; `padding_size` zero bytes follow the auth data.
struct PrivateMessageContent {
  ContentBody content;
  FramedContentAuthData auth;
  std::size_t padding_size = 0;
  bool operator==(const PrivateMessageContent&) const = default;
};

struct SenderData {
  tree::LeafIndex leaf_index;
  std::uint32_t generation = 0;
  std::array<std::uint8_t, 4> reuse_guard{};
  bool operator==(const SenderData&) const = default;
};

// Additional data of the sender data AEAD.
struct SenderDataAAD {
  Bytes group_id;
  std::uint64_t epoch = 0;
  ContentType content_type = ContentType::application;
  bool operator==(const SenderDataAAD&) const = default;
};

// Additional data of the content AEAD.
struct PrivateContentAAD {
  Bytes group_id;
  std::uint64_t epoch = 0;
  ContentType content_type = ContentType::application;
  Bytes authenticated_data;
  bool operator==(const PrivateContentAAD&) const = default;
};

void write(codec::Writer& w, const PrivateMessage& msg);
bool read(codec::Reader& r, PrivateMessage& msg);
void write(codec::Writer& w, const SenderData& data);
bool read(codec::Reader& r, SenderData& data);
void write(codec::Writer& w, const SenderDataAAD& aad);
bool read(codec::Reader& r, SenderDataAAD& aad);
void write(codec::Writer& w, const PrivateContentAAD& aad);
bool read(codec::Reader& r, PrivateContentAAD& aad);

Bytes encode(const PrivateMessage& msg);
Result<PrivateMessage> decode_private_message(BytesView data);
Bytes encode(const SenderData& data);
Result<SenderData> decode_sender_data(BytesView data);
Bytes encode(const SenderDataAAD& aad);
Result<SenderDataAAD> decode_sender_data_aad(BytesView data);
Bytes encode(const PrivateContentAAD& aad);
Result<PrivateContentAAD> decode_private_content_aad(BytesView data);

Bytes encode(const PrivateMessageContent& content);
// Everything after the auth data is padding and must be zero bytes.
Result<PrivateMessageContent> decode_private_message_content(BytesView data, ContentType type);

}  // namespace mls
