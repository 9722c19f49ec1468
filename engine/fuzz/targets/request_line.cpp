// Request lines through the engine's request loop (reading, the JSON rules,
// execute, writing). Checks what a caller relies on: one reply line per
// request line, each the engine's compact JSON of exactly {"error": one of
// the fixed texts} or {"result": object, "state": a readable state}, and a
// request answered again with the same state gets the same answer (only
// fresh keys, ciphertexts and signatures may differ).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/loop_io.h"
#include "src/lib/errors.h"
#include "src/lib/private_state.h"
#include "tests/reference_json.h"
#include "tests/restored_state.h"

namespace {

using engine::reference::Json;
using engine::fuzz::require;

// Lines as the loop reads them: up to and including each LF, and a last
// line without one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::size_t n = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

bool known_error(const std::string& text) {
  for (const auto& known : engine::failure_texts()) {
    if (known.text == text) return true;
  }
  return false;
}

// The parsed reply; aborts unless it has one of the two shapes.
Json checked_reply(std::string_view line) {
  require(!line.empty() && line.back() == '\n', "a reply ends with LF");
  line.remove_suffix(1);
  for (char c : line) require(static_cast<unsigned char>(c) >= 0x20, "no raw control byte in a reply");
  auto reply = engine::reference::parse_line(line);
  require(reply.has_value() && reply->is_object(), "a reply is a JSON object");
  require(engine::reference::write(*reply) == line, "a reply is written compact with sorted keys");
  if (reply->size() == 1) {
    const auto it = reply->find("error");
    require(it != reply->end() && it->is_string(), "a one-key reply is an error");
    require(known_error(it->get<std::string>()), "an error is one of the fixed texts");
  } else {
    require(reply->size() == 2 && reply->contains("result") && reply->contains("state"),
            "a success has exactly result and state");
    require((*reply)["result"].is_object(), "a result is an object");
    require(engine::testing::restore_json((*reply)["state"]).ok(), "a returned state reads back");
  }
  return std::move(*reply);
}

// A result without the values made from fresh randomness.
Json repeatable(Json result) {
  for (const char* key : {"ciphertext", "commit", "welcome", "key_package", "signature_key"}) result.erase(key);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string out = engine::fuzz::run_loop(input);
  const auto requests = split_lines(input);
  const auto replies = split_lines(out);
  require(replies.size() == requests.size(), "one reply per request line");
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const Json first = checked_reply(replies[i]);
    const std::string again = engine::fuzz::run_loop(requests[i]);
    const auto again_lines = split_lines(again);
    require(again_lines.size() == 1, "one reply to one line");
    if (first.contains("error")) {
      require(again_lines[0] == replies[i], "a failed request fails the same way again");
    } else {
      const Json second = checked_reply(again_lines[0]);
      require(second.contains("result"), "a request that succeeded succeeds again with the same state");
      require(repeatable(first["result"]) == repeatable(second["result"]), "the same request gives the same result");
    }
  }
  return 0;
}
