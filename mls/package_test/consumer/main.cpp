// Creates a one-member group with the installed library and saves it in a
// Store: enough to link every mls library a group needs.
#include <cstdio>
#include <utility>

#include "mls/common/bytes.h"
#include "mls/common/store.h"
#include "mls/crypto/suite.h"
#include "mls/group/group.h"
#include "mls/group/settings.h"
#include "mls/messages/credential.h"

// Only the libraries' public headers are installed.
#if __has_include("mls/group/group_data.h") || __has_include("mls/group/testing/group_internals.h")
#error "a private or test-only header was installed"
#endif

int main() {
  auto keys = mls::crypto::generate_signature_key_pair();
  if (!keys) {
    std::puts("no signature key");
    return 1;
  }
  mls::Store store;
  const mls::group::Signer signer{std::move(keys->private_key), keys->public_key};
  auto group = mls::group::create_group_with_id(store, signer, mls::group::Settings{}, mls::to_bytes("consumer"),
                                                mls::Credential::basic(mls::to_bytes("alice")));
  if (!group || mls::group::list_members(*group).size() != 1) {
    std::puts("no group");
    return 1;
  }
  auto loaded = mls::group::load_group(store, mls::to_bytes("consumer"));
  return loaded && loaded->has_value() ? 0 : 1;
}
