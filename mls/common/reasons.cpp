/*
 * Gives each record refusal a static description that Error stores as a pointer. Records are the
 * store's own writing, so these texts describe damage or a foreign version rather than hostile
 * input.
 */
#include "mls/common/reasons.h"

namespace mls {

const char* describe(RecordReason reason) {
  switch (reason) {
    case RecordReason::unknown_version:
      return "record of an unknown version";
    case RecordReason::malformed:
      return "record does not decode";
    case RecordReason::malformed_group:
      return "group record does not decode";
    case RecordReason::malformed_tree:
      return "tree record does not decode";
    case RecordReason::malformed_secret_tree:
      return "secret tree record does not decode";
    case RecordReason::malformed_path_keys:
      return "path key record does not decode";
    case RecordReason::tree_hashes_misfit:
      return "tree record hashes do not fit the tree";
    case RecordReason::tree_hash_mismatch:
      return "tree does not match its context";
    case RecordReason::gone:
      return "group records gone";
    case RecordReason::inconsistent:
      return "records of one group disagree";
    case RecordReason::other_key_package:
      return "key package record holds another key package";
    case RecordReason::wrong_key_size:
      return "private key of the wrong size";
  }
  // Only a code outside the named reasons falls past the switch to here, for example one cast from
  // a stored integer.
  return "unknown reason";
}

}  // namespace mls
