#pragma once

// Encryption of SenderData (RFC 9420 section 6.3.2) under keys derived from
// the sender_data_secret and a sample of the content ciphertext.

#include "mls/common/bytes.h"
#include "mls/common/result.h"
#include "mls/messages/private_message.h"

namespace mls::framing {

Result<Bytes> seal_sender_data(BytesView sender_data_secret, const SenderDataAAD& aad, const SenderData& data,
                               BytesView content_ciphertext);

// Fails on a wrong tag and on a plaintext that is not exactly one SenderData.
Result<SenderData> open_sender_data(BytesView sender_data_secret, const SenderDataAAD& aad,
                                    BytesView encrypted_sender_data, BytesView content_ciphertext);

}  // namespace mls::framing
