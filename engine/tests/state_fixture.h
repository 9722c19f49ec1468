#pragma once

#include <string>

#include "tests/reference_json.h"

namespace engine::testing {

using Json = reference::Json;

// A well-formed state in the object form. Its keys are not a real key pair:
// reading a state never checks them.
inline Json fixture_state() {
  return Json::parse(R"({
    "version": 1,
    "credential": {
      "credential": {"credential_type": "Basic", "serialized_credential_content": {"vec": [97, 108, 105, 99, 101]}},
      "signature_key": {"value": {"vec": [1, 2, 3]}}
    },
    "signer": {"private": [4, 5], "public": [1, 2, 3], "signature_scheme": "ED25519"},
    "storage": [["AAE=", "AgM="]]
  })");
}

// A request line with "op" and the given state.
inline std::string request_line(const std::string& op, const Json& state) {
  Json request = {{"op", op}, {"state", state}};
  return request.dump() + "\n";
}

}  // namespace engine::testing
