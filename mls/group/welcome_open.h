#pragma once

#include "mls/common/result.h"
#include "mls/common/secret.h"
#include "mls/group/settings.h"
#include "mls/messages/group_info.h"
#include "mls/messages/welcome.h"

namespace mls::group {

struct OpenedWelcome {
  GroupSecrets group_secrets;
  Secret psk_secret;
  GroupInfo group_info;  // its signature not yet verified
};

// Decrypts `entry`'s GroupSecrets with the KeyPackage's init private key and,
// with the joiner secret and the PSKs they name, the Welcome's GroupInfo.
Result<OpenedWelcome> open_welcome(const Welcome& welcome, const EncryptedGroupSecrets& entry,
                                   BytesView init_private_key, const Settings& settings);

}  // namespace mls::group
