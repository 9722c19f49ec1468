/*
 * Codecs for extension payloads, plus make_extension helpers that pair each payload's encoding
 * with its extension type constant to form an Extension. Each payload is written and read field by
 * field in the same order. On read, the capability lists are capped by kMaxCapabilityValues.
 * LastResort has no body, so its encoder and decoder are written by hand instead of going through
 * the shared helpers.
 */
#include "mls/messages/well_known_extensions.h"

#include "mls/codec/reasons.h"
#include "mls/messages/limits.h"
#include "list_codec.h"

namespace mls {

void write(codec::Writer& w, const ApplicationId& ext) { w.opaque(ext.application_id); }
bool read(codec::Reader& r, ApplicationId& ext) { return r.opaque(ext.application_id); }

void write(codec::Writer& w, const RequiredCapabilities& ext) {
  // The order is extension types, proposal types, credential types; read must match it list by
  // list.
  detail::write_u16_list(w, ext.extension_types);
  detail::write_u16_list(w, ext.proposal_types);
  detail::write_u16_list(w, ext.credential_types);
}

bool read(codec::Reader& r, RequiredCapabilities& ext) {
  return detail::read_u16_list(r, ext.extension_types, kMaxCapabilityValues) &&
         detail::read_u16_list(r, ext.proposal_types, kMaxCapabilityValues) &&
         detail::read_u16_list(r, ext.credential_types, kMaxCapabilityValues);
}

void write(codec::Writer& w, const ExternalPub& ext) { w.opaque(ext.external_pub); }
bool read(codec::Reader& r, ExternalPub& ext) { return r.opaque(ext.external_pub); }

void write(codec::Writer& w, const ExternalSender& sender) {
  w.opaque(sender.signature_key);
  write(w, sender.credential);
}

bool read(codec::Reader& r, ExternalSender& sender) {
  return r.opaque(sender.signature_key) && read(r, sender.credential);
}

void write(codec::Writer& w, const ExternalSenders& senders) { detail::write_list(w, senders); }
bool read(codec::Reader& r, ExternalSenders& senders) { return detail::read_list(r, senders); }

Bytes encode(const ApplicationId& ext) { return detail::encode_with(ext); }
Bytes encode(const RequiredCapabilities& ext) { return detail::encode_with(ext); }
Bytes encode(const ExternalPub& ext) { return detail::encode_with(ext); }
Bytes encode(const ExternalSenders& senders) { return detail::encode_with(senders); }
// LastResort has no fields, so its encoding is zero bytes.
Bytes encode(const LastResort&) { return {}; }

Result<ApplicationId> decode_application_id(BytesView data) { return detail::decode_with<ApplicationId>(data); }
Result<RequiredCapabilities> decode_required_capabilities(BytesView data) {
  return detail::decode_with<RequiredCapabilities>(data);
}
Result<ExternalPub> decode_external_pub(BytesView data) { return detail::decode_with<ExternalPub>(data); }
Result<ExternalSenders> decode_external_senders(BytesView data) { return detail::decode_with<ExternalSenders>(data); }
// Accepts only empty input; any byte is refused as trailing_bytes.
Result<LastResort> decode_last_resort(BytesView data) {
  if (!data.empty()) return fail(DecodeReason::trailing_bytes);
  return LastResort{};
}

// Each helper stores the payload already encoded, under its type constant, so an Extension's data
// holds bytes rather than a structure.
Extension make_extension(const ApplicationId& ext) { return {kExtensionApplicationId, encode(ext)}; }
// The ratchet tree payload uses the tree codec, so its trimming of trailing blanks applies to the
// extension bytes too.
Extension make_extension(const RatchetTree& tree) { return {kExtensionRatchetTree, encode(tree)}; }
Extension make_extension(const RequiredCapabilities& ext) { return {kExtensionRequiredCapabilities, encode(ext)}; }
Extension make_extension(const ExternalPub& ext) { return {kExtensionExternalPub, encode(ext)}; }
Extension make_extension(const ExternalSenders& senders) { return {kExtensionExternalSenders, encode(senders)}; }
Extension make_extension(const LastResort& ext) { return {kExtensionLastResort, encode(ext)}; }

}  // namespace mls
