/*
 * Declares the payload structs of the known extension types, with their codecs and make_extension
 * builders. A payload is encoded on its own and stored as the data of an Extension. Reading goes
 * the other way, through the decode_* functions. RatchetTree has no struct here: its encoding
 * comes from tree_nodes.h, and only a make_extension overload is added for it.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "mls/codec/codec.h"
#include "mls/messages/credential.h"
#include "mls/messages/extension.h"
#include "mls/messages/tree_nodes.h"

namespace mls {

// Payloads of the extensions this implementation reads (RFC 9420 sections
// 5.3.3, 11.1, 12.1.7, 12.4.3.2 and 12.4.3.3). Each goes into
// Extension::extension_data; make_extension wraps one with its type.

struct ApplicationId {
  Bytes application_id;
  bool operator==(const ApplicationId&) const = default;
};

// Like Capabilities, these stay plain uint16 values.
struct RequiredCapabilities {
  std::vector<std::uint16_t> extension_types;
  std::vector<std::uint16_t> proposal_types;
  std::vector<std::uint16_t> credential_types;
  bool operator==(const RequiredCapabilities&) const = default;
};

struct ExternalPub {
  Bytes external_pub;
  bool operator==(const ExternalPub&) const = default;
};

struct ExternalSender {
  Bytes signature_key;
  Credential credential;
  bool operator==(const ExternalSender&) const = default;
};

using ExternalSenders = std::vector<ExternalSender>;

// Marks a KeyPackage as reusable; its payload is empty.
struct LastResort {
  // With no members, the defaulted comparison makes any two LastResort values equal.
  bool operator==(const LastResort&) const = default;
};

void write(codec::Writer& w, const ApplicationId& ext);
bool read(codec::Reader& r, ApplicationId& ext);
void write(codec::Writer& w, const RequiredCapabilities& ext);
bool read(codec::Reader& r, RequiredCapabilities& ext);
void write(codec::Writer& w, const ExternalPub& ext);
bool read(codec::Reader& r, ExternalPub& ext);
void write(codec::Writer& w, const ExternalSender& sender);
bool read(codec::Reader& r, ExternalSender& sender);
// ExternalSenders is a vector alias, so these overloads are distinct from the single
// ExternalSender ones and take the whole list.
void write(codec::Writer& w, const ExternalSenders& senders);
bool read(codec::Reader& r, ExternalSenders& senders);

Bytes encode(const ApplicationId& ext);
Bytes encode(const RequiredCapabilities& ext);
Bytes encode(const ExternalPub& ext);
Bytes encode(const ExternalSenders& senders);
// This and decode_last_resort are the only codec for LastResort; it has no stream write/read pair.
Bytes encode(const LastResort& ext);

Result<ApplicationId> decode_application_id(BytesView data);
Result<RequiredCapabilities> decode_required_capabilities(BytesView data);
Result<ExternalPub> decode_external_pub(BytesView data);
Result<ExternalSenders> decode_external_senders(BytesView data);
Result<LastResort> decode_last_resort(BytesView data);

Extension make_extension(const ApplicationId& ext);
// No ratchet tree decoder is declared here; its decoder is decode_ratchet_tree in tree_nodes.h.
Extension make_extension(const RatchetTree& tree);
Extension make_extension(const RequiredCapabilities& ext);
Extension make_extension(const ExternalPub& ext);
Extension make_extension(const ExternalSenders& senders);
Extension make_extension(const LastResort& ext);

}  // namespace mls
