#pragma once

// A running tavorin-crypto that answers one request at a time, with the
// states of several devices kept as their caller would keep them.

#include <map>
#include <string>

#include "tests/reference_json.h"

namespace engine::testing {

using Json = reference::Json;

class EngineSession {
 public:
  EngineSession();
  ~EngineSession();
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  // Sends one request line and returns the parsed reply.
  Json send(const Json& request);
  Json send_line(const std::string& line);

  // Creates a device and keeps its state and signature key.
  void new_device(const std::string& name);
  // Sends `request` with the device's state; on success the returned state
  // replaces it. Returns the whole reply.
  Json call(const std::string& device, Json request);
  // As call(), but the state sent is `state` and nothing is kept.
  Json call_with(const Json& state, Json request);

  Json& state(const std::string& device) { return states_.at(device); }
  const std::string& signature_key(const std::string& device) const { return keys_.at(device); }

 private:
  int in_ = -1;
  int out_ = -1;
  int pid_ = -1;
  std::string buffer_;
  std::map<std::string, Json> states_;
  std::map<std::string, std::string> keys_;
};

// {"error": text}, for comparing replies.
inline Json error(const char* text) { return Json{{"error", text}}; }

}  // namespace engine::testing
