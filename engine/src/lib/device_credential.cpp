/*
 * Turns the device's stored credential into MLS form, accepting only the basic credential type.
 */
#include "src/lib/device_credential.h"

#include "src/lib/request.h"

namespace engine {

Outcome<mls::Credential> credential_of(const PrivateState& state) {
  if (state.credential.credential_type.form != CredentialType::Form::basic) return rejected();
  return mls::Credential::basic(state.credential.content);
}

}  // namespace engine
