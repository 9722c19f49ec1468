/*
 * Models the seven proposal bodies and the Proposal variant that holds exactly one of them.
 * ProposalOrRef carries either a full proposal or a hash reference to one. Neither variant stores
 * its wire type; it is derived from the alternative's position, so each enum and its variant's
 * alternative order must stay in step. Each type gets a stream write/read pair and whole-buffer
 * encode/decode forms, and the decoders return a Result rather than a bool.
 */
#pragma once

#include <cstdint>
#include <variant>

#include "mls/codec/codec.h"
#include "mls/messages/extension.h"
#include "mls/messages/group_context.h"
#include "mls/messages/key_package.h"
#include "mls/messages/leaf_node.h"
#include "mls/messages/psk_id.h"
#include "mls/tree/tree_math.h"

namespace mls {

// Proposal bodies (RFC 9420 section 12.1).
struct AddProposal {
  KeyPackage key_package;
  bool operator==(const AddProposal&) const = default;
};

struct UpdateProposal {
  LeafNode leaf_node;
  bool operator==(const UpdateProposal&) const = default;
};

struct RemoveProposal {
  tree::LeafIndex removed;
  bool operator==(const RemoveProposal&) const = default;
};

struct PreSharedKeyProposal {
  PreSharedKeyID psk;
  bool operator==(const PreSharedKeyProposal&) const = default;
};

struct ReInitProposal {
  Bytes group_id;
  // Defaults to the only protocol version constant defined here; cipher_suite's default matches
  // the one in GroupContext and KeyPackage.
  std::uint16_t version = kProtocolVersionMls10;
  std::uint16_t cipher_suite = 0x0001;
  Extensions extensions;
  bool operator==(const ReInitProposal&) const = default;
};

struct ExternalInitProposal {
  Bytes kem_output;
  bool operator==(const ExternalInitProposal&) const = default;
};

struct GroupContextExtensionsProposal {
  Extensions extensions;
  bool operator==(const GroupContextExtensionsProposal&) const = default;
};

// Proposal types in the order of Proposal::content's alternatives; any other
// type is refused when decoding, since its body cannot be delimited.
enum class ProposalType : std::uint16_t {
  // Each value is the index of its alternative in Proposal::content plus one, and type() relies on
  // this, so inserting or reordering an alternative changes the wire type.
  add = 1,
  update = 2,
  remove = 3,
  psk = 4,
  reinit = 5,
  external_init = 6,
  group_context_extensions = 7,
};

struct Proposal {
  std::variant<AddProposal, UpdateProposal, RemoveProposal, PreSharedKeyProposal, ReInitProposal,
               ExternalInitProposal, GroupContextExtensionsProposal>
      content;

  // Example: a RemoveProposal sits at index 2, so this yields 3, ProposalType::remove.
  ProposalType type() const { return static_cast<ProposalType>(content.index() + 1); }
  bool operator==(const Proposal&) const = default;
};

// ProposalRef is a hash reference (RFC 9420 section 5.2).
using ProposalRef = Bytes;

// ProposalOrRef (RFC 9420 section 12.4).
enum class ProposalOrRefType : std::uint8_t { proposal = 1, reference = 2 };

struct ProposalOrRef {
  // A ProposalRef is plain Bytes. Proposal comes first, so a default-constructed value holds an
  // AddProposal.
  std::variant<Proposal, ProposalRef> content;

  // Uses holds_alternative rather than index arithmetic, but the result agrees: index 0 gives
  // proposal (1) and index 1 gives reference (2).
  ProposalOrRefType type() const {
    return std::holds_alternative<Proposal>(content) ? ProposalOrRefType::proposal : ProposalOrRefType::reference;
  }
  bool operator==(const ProposalOrRef&) const = default;
};

void write(codec::Writer& w, const AddProposal& p);
bool read(codec::Reader& r, AddProposal& p);
void write(codec::Writer& w, const UpdateProposal& p);
bool read(codec::Reader& r, UpdateProposal& p);
void write(codec::Writer& w, const RemoveProposal& p);
bool read(codec::Reader& r, RemoveProposal& p);
void write(codec::Writer& w, const PreSharedKeyProposal& p);
bool read(codec::Reader& r, PreSharedKeyProposal& p);
void write(codec::Writer& w, const ReInitProposal& p);
bool read(codec::Reader& r, ReInitProposal& p);
void write(codec::Writer& w, const ExternalInitProposal& p);
bool read(codec::Reader& r, ExternalInitProposal& p);
void write(codec::Writer& w, const GroupContextExtensionsProposal& p);
bool read(codec::Reader& r, GroupContextExtensionsProposal& p);
// Each read returns false on failure, so callers must check it before using the output.
void write(codec::Writer& w, const Proposal& p);
bool read(codec::Reader& r, Proposal& p);
void write(codec::Writer& w, const ProposalOrRef& p);
bool read(codec::Reader& r, ProposalOrRef& p);

Bytes encode(const AddProposal& p);
Bytes encode(const UpdateProposal& p);
Bytes encode(const RemoveProposal& p);
Bytes encode(const PreSharedKeyProposal& p);
Bytes encode(const ReInitProposal& p);
Bytes encode(const ExternalInitProposal& p);
Bytes encode(const GroupContextExtensionsProposal& p);
Bytes encode(const Proposal& p);
Bytes encode(const ProposalOrRef& p);

// The whole-buffer decoders return a Result instead of a bool, so any failure travels with the
// value.
Result<AddProposal> decode_add_proposal(BytesView data);
Result<UpdateProposal> decode_update_proposal(BytesView data);
Result<RemoveProposal> decode_remove_proposal(BytesView data);
Result<PreSharedKeyProposal> decode_pre_shared_key_proposal(BytesView data);
Result<ReInitProposal> decode_re_init_proposal(BytesView data);
Result<ExternalInitProposal> decode_external_init_proposal(BytesView data);
Result<GroupContextExtensionsProposal> decode_group_context_extensions_proposal(BytesView data);
Result<Proposal> decode_proposal(BytesView data);
Result<ProposalOrRef> decode_proposal_or_ref(BytesView data);

}  // namespace mls
