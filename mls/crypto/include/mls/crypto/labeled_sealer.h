#pragma once

// EncryptWithLabel (RFC 9420 section 5.1.3) to many recipients under one
// label and context. The HPKE info depends on those alone, so it is hashed
// once instead of per recipient: a Welcome seals to every new member with
// the whole encrypted GroupInfo as context, and hashing that per member
// would make a commit adding n members to a group of n quadratic.

#include <string_view>

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/crypto/suite.h"

namespace mls::crypto {

class LabeledSealer {
 public:
  // Fails only beyond the 2^30-byte limit of a vector.
  static Result<LabeledSealer> create(std::string_view label, BytesView context);
  // What encrypt_with_label(public_key, label, context, plaintext) gives.
  Result<HpkeSealed> seal(BytesView public_key, BytesView plaintext) const;

 private:
  explicit LabeledSealer(Secret info_hash) : info_hash_(std::move(info_hash)) {}
  Secret info_hash_;
};

}  // namespace mls::crypto
