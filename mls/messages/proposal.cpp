/*
 * Codecs for the proposal bodies, for Proposal tagged by a u16 ProposalType, and for
 * ProposalOrRef, which holds either an inline Proposal or an opaque reference under a u8 tag.
 * Writers take the tag from type() and then write the active alternative. Readers decode the tag,
 * reject anything outside the accepted range, and dispatch to read_alternative to fill the
 * variant. The encode and decode functions at the end wrap each write/read pair through
 * detail::encode_with and detail::decode_with.
 */
#include "mls/messages/proposal.h"

#include "mls/codec/reasons.h"
#include "list_codec.h"

namespace mls {
namespace {

// Reads a body of type T into the variant.
template <class T, class Variant>
bool read_alternative(codec::Reader& r, Variant& out) {
  // A temporary holds the decoded value so the variant is assigned only on success; on failure it
  // keeps its previous alternative.
  T value{};
  if (!read(r, value)) return false;
  out = std::move(value);
  return true;
}

}  // namespace

void write(codec::Writer& w, const AddProposal& p) { write(w, p.key_package); }
bool read(codec::Reader& r, AddProposal& p) { return read(r, p.key_package); }

void write(codec::Writer& w, const UpdateProposal& p) { write(w, p.leaf_node); }
bool read(codec::Reader& r, UpdateProposal& p) { return read(r, p.leaf_node); }

// A Remove carries only the removed leaf index, as a u32.
void write(codec::Writer& w, const RemoveProposal& p) { w.u32(p.removed.value); }
bool read(codec::Reader& r, RemoveProposal& p) { return r.u32(p.removed.value); }

void write(codec::Writer& w, const PreSharedKeyProposal& p) { write(w, p.psk); }
bool read(codec::Reader& r, PreSharedKeyProposal& p) { return read(r, p.psk); }

// The field order is group id, version, cipher suite, extensions; read must follow the same order.
void write(codec::Writer& w, const ReInitProposal& p) {
  w.opaque(p.group_id);
  w.u16(p.version);
  w.u16(p.cipher_suite);
  write(w, p.extensions);
}

bool read(codec::Reader& r, ReInitProposal& p) {
  return r.opaque(p.group_id) && r.u16(p.version) && r.u16(p.cipher_suite) && read(r, p.extensions);
}

void write(codec::Writer& w, const ExternalInitProposal& p) { w.opaque(p.kem_output); }
bool read(codec::Reader& r, ExternalInitProposal& p) { return r.opaque(p.kem_output); }

void write(codec::Writer& w, const GroupContextExtensionsProposal& p) { write(w, p.extensions); }
bool read(codec::Reader& r, GroupContextExtensionsProposal& p) { return read(r, p.extensions); }

void write(codec::Writer& w, const Proposal& p) {
  // The u16 tag is derived from the variant, so the tag and body cannot disagree on encode.
  detail::write_u16_enum(w, p.type());
  std::visit([&](const auto& body) { write(w, body); }, p.content);
}

bool read(codec::Reader& r, Proposal& p) {
  ProposalType type{};
  // Any ProposalType outside add..group_context_extensions fails decoding here, before the switch,
  // so no unrecognised body is ever read.
  if (!detail::read_u16_enum(r, type, ProposalType::add, ProposalType::group_context_extensions)) return false;
  switch (type) {
    case ProposalType::add:
      return read_alternative<AddProposal>(r, p.content);
    case ProposalType::update:
      return read_alternative<UpdateProposal>(r, p.content);
    case ProposalType::remove:
      return read_alternative<RemoveProposal>(r, p.content);
    case ProposalType::psk:
      return read_alternative<PreSharedKeyProposal>(r, p.content);
    case ProposalType::reinit:
      return read_alternative<ReInitProposal>(r, p.content);
    case ProposalType::external_init:
      return read_alternative<ExternalInitProposal>(r, p.content);
    case ProposalType::group_context_extensions:
      return read_alternative<GroupContextExtensionsProposal>(r, p.content);
  }
  // Reached only if a tag passes the range check but matches no case above.
  return r.fail(DecodeReason::unknown_value);
}

void write(codec::Writer& w, const ProposalOrRef& p) {
  // A one-byte tag, then either the full proposal or a length-prefixed reference.
  detail::write_u8_enum(w, p.type());
  if (const auto* proposal = std::get_if<Proposal>(&p.content)) {
    write(w, *proposal);
  } else {
    // When the content is not a Proposal it is the ProposalRef alternative, written as opaque
    // bytes.
    w.opaque(std::get<ProposalRef>(p.content));
  }
}

bool read(codec::Reader& r, ProposalOrRef& p) {
  ProposalOrRefType type{};
  if (!detail::read_u8_enum(r, type, ProposalOrRefType::proposal, ProposalOrRefType::reference)) return false;
  // After the range check, any tag other than proposal is a reference.
  if (type == ProposalOrRefType::proposal) return read_alternative<Proposal>(r, p.content);
  ProposalRef ref;
  if (!r.opaque(ref)) return false;
  p.content = std::move(ref);
  return true;
}

Bytes encode(const AddProposal& p) { return detail::encode_with(p); }
Bytes encode(const UpdateProposal& p) { return detail::encode_with(p); }
Bytes encode(const RemoveProposal& p) { return detail::encode_with(p); }
Bytes encode(const PreSharedKeyProposal& p) { return detail::encode_with(p); }
Bytes encode(const ReInitProposal& p) { return detail::encode_with(p); }
Bytes encode(const ExternalInitProposal& p) { return detail::encode_with(p); }
Bytes encode(const GroupContextExtensionsProposal& p) { return detail::encode_with(p); }
Bytes encode(const Proposal& p) { return detail::encode_with(p); }
Bytes encode(const ProposalOrRef& p) { return detail::encode_with(p); }

Result<AddProposal> decode_add_proposal(BytesView data) { return detail::decode_with<AddProposal>(data); }
Result<UpdateProposal> decode_update_proposal(BytesView data) { return detail::decode_with<UpdateProposal>(data); }
Result<RemoveProposal> decode_remove_proposal(BytesView data) { return detail::decode_with<RemoveProposal>(data); }
Result<PreSharedKeyProposal> decode_pre_shared_key_proposal(BytesView data) {
  return detail::decode_with<PreSharedKeyProposal>(data);
}
Result<ReInitProposal> decode_re_init_proposal(BytesView data) { return detail::decode_with<ReInitProposal>(data); }
Result<ExternalInitProposal> decode_external_init_proposal(BytesView data) {
  return detail::decode_with<ExternalInitProposal>(data);
}
Result<GroupContextExtensionsProposal> decode_group_context_extensions_proposal(BytesView data) {
  return detail::decode_with<GroupContextExtensionsProposal>(data);
}
Result<Proposal> decode_proposal(BytesView data) { return detail::decode_with<Proposal>(data); }
Result<ProposalOrRef> decode_proposal_or_ref(BytesView data) { return detail::decode_with<ProposalOrRef>(data); }

}  // namespace mls
