#pragma once

#include <cstdint>

#include "mls/common/error.h"

namespace mls {

// Why a record of the store was refused. Records are our own writing, so
// these mean damage or a record of another version.
enum class RecordReason : std::uint16_t {
  unknown_version,
  malformed,
  malformed_group,
  malformed_tree,
  malformed_secret_tree,
  malformed_path_keys,
  tree_hashes_misfit,
  tree_hash_mismatch,
  gone,
  inconsistent,
  other_key_package,
  wrong_key_size,
};
constexpr ErrorFamily family_of(RecordReason) { return ErrorFamily::record; }
const char* describe(RecordReason reason);

}  // namespace mls
