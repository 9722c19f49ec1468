#pragma once

#include <cstdint>
#include <variant>

#include "mls/codec/codec.h"
#include "mls/messages/commit.h"
#include "mls/messages/group_context.h"
#include "mls/messages/proposal.h"
#include "mls/messages/sender.h"
#include "mls/messages/wire_format.h"

namespace mls {

// ContentType (RFC 9420 section 6), in the order of ContentBody's alternatives.
enum class ContentType : std::uint8_t { application = 1, proposal = 2, commit = 3 };

struct ApplicationData {
  Bytes data;
  bool operator==(const ApplicationData&) const = default;
};

// The content-type-dependent part shared by FramedContent and
// PrivateMessageContent.
using ContentBody = std::variant<ApplicationData, Proposal, Commit>;

inline ContentType content_type_of(const ContentBody& body) { return static_cast<ContentType>(body.index() + 1); }
// The body alone; its type travels elsewhere.
void write_content_body(codec::Writer& w, const ContentBody& body);
bool read_content_body(codec::Reader& r, ContentType type, ContentBody& body);

// FramedContent (RFC 9420 section 6).
struct FramedContent {
  Bytes group_id;
  std::uint64_t epoch = 0;
  Sender sender;
  Bytes authenticated_data;
  ContentBody content;

  ContentType content_type() const { return content_type_of(content); }
  bool operator==(const FramedContent&) const = default;
};

// FramedContentAuthData (RFC 9420 section 6.1); `confirmation_tag` is on the
// wire for commits only.
struct FramedContentAuthData {
  Bytes signature;
  Bytes confirmation_tag;
  bool operator==(const FramedContentAuthData&) const = default;
};

// AuthenticatedContent (RFC 9420 section 6.1).
struct AuthenticatedContent {
  WireFormat wire_format = WireFormat::mls_public_message;
  FramedContent content;
  FramedContentAuthData auth;
  bool operator==(const AuthenticatedContent&) const = default;
};

void write(codec::Writer& w, const FramedContent& content);
bool read(codec::Reader& r, FramedContent& content);
void write(codec::Writer& w, const FramedContentAuthData& auth, ContentType type);
bool read(codec::Reader& r, FramedContentAuthData& auth, ContentType type);
void write(codec::Writer& w, const AuthenticatedContent& content);
bool read(codec::Reader& r, AuthenticatedContent& content);

Bytes encode(const FramedContent& content);
Result<FramedContent> decode_framed_content(BytesView data);
Bytes encode(const AuthenticatedContent& content);
Result<AuthenticatedContent> decode_authenticated_content(BytesView data);

// FramedContentTBS, signed as "FramedContentTBS". The group context is part
// of it only for member and new_member_commit senders and is ignored otherwise.
void write_framed_content_tbs(codec::Writer& w, WireFormat wire_format, const FramedContent& content,
                              const GroupContext& context);
Bytes framed_content_tbs(WireFormat wire_format, const FramedContent& content, const GroupContext& context);

}  // namespace mls
