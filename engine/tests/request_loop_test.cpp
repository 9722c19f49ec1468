// The engine as its caller sees it: request lines in, reply lines out.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/engine_process.h"
#include "tests/state_fixture.h"

namespace engine {
namespace {

using testing::fixture_state;
using testing::Json;
using testing::lines_of;
using testing::request_line;
using testing::run_engine;

// Expects a clean exit, nothing on stderr and exactly one reply line ending in LF. It returns that
// line, or an empty string if there is none.
std::string reply_to(const std::string& line) {
  auto run = run_engine(line);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  auto lines = lines_of(run.out);
  EXPECT_EQ(lines.size(), 1u) << run.out;
  EXPECT_EQ(run.out.back(), '\n');
  return lines.empty() ? "" : lines[0];
}

// Patches a fresh fixture at one pointer, so the cases never share state.
Json with(const char* pointer, Json value) {
  Json state = fixture_state();
  state[Json::json_pointer(pointer)] = std::move(value);
  return state;
}

TEST(RequestLoop, EmptyInputGivesNoOutput) {
  auto run = run_engine("");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

TEST(RequestLoop, RepliesInOrderOnePerLine) {
  // null gets Missing op just as {} does. The last line is answered even without its LF.
  auto run = run_engine("{}\nnull\n{\"op\":\"x\"}");  // the last line has no LF
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out,
            "{\"error\":\"Missing op\"}\n{\"error\":\"Missing op\"}\n{\"error\":\"Missing private state\"}\n");
}

TEST(RequestLoop, ErrorTextsBeforeAnyOperation) {
  // This storage's key lacks its base64 padding. It is used both alone and beside a bad version.
  const std::string bad_storage = R"([["AAE", "AA=="]])";
  const struct {
    std::string line;
    const char* error;
  } cases[] = {
      {"\n", "Invalid request"},
      {"   \n", "Invalid request"},
      {"{} {}\n", "Invalid request"},
      {"\xEF\xBB\xBF{}\n", "Invalid request"},
      {"{\"op\":\"device.new\",\"x\":1e400}\n", "Invalid request"},
      // A NUL after a complete value is not the end of the line.
      {std::string("{\"op\":\"device.new\",\"identity\":\"a\"}\0{\"x\"\n", 40), "Invalid request"},
      {std::string("{}\0\n", 4), "Invalid request"},
      {" {} \r\n", "Missing op"},
      {"[]\n", "Missing op"},
      {"\"device.new\"\n", "Missing op"},
      {"true\n", "Missing op"},
      {"{\"op\":7}\n", "Missing op"},
      {"{\"op\":\"nope\"}\n", "Missing private state"},
      {"{\"op\":\"device.new\",\"op\":\"nope\"}\n", "Missing private state"},
      {"{\"op\":\"Device.new\"}\n", "Missing private state"},
      {"{\"op\":\"device.new \"}\n", "Missing private state"},
      {"{\"op\":\"nope\",\"state\":null}\n", "MLS operation rejected"},
      {"{\"op\":\"nope\",\"state\":\"\"}\n", "MLS operation rejected"},
      {"{\"op\":\"nope\",\"state\":1}\n", "MLS operation rejected"},
      {request_line("nope", with("/version", 2)), "Unsupported private state"},
      {request_line("nope", with("/version", 0)), "Unsupported private state"},
      {request_line("nope", with("/version", 1.0)), "MLS operation rejected"},
      {request_line("nope", with("/storage", Json::parse(bad_storage))), "MLS operation rejected"},
      {request_line("nope", fixture_state()), "Unknown crypto operation"},
      {request_line("Device.new", fixture_state()), "Unknown crypto operation"},
  };
  // The cases climb the order of checks: parse, op as a string, a state member, the state itself,
  // and finally the op name. A wrongly cased or padded op reaches the name check only once a valid
  // state is present.
  for (const auto& c : cases) {
    EXPECT_EQ(reply_to(c.line), std::string("{\"error\":\"") + c.error + "\"}") << c.line.substr(0, 80);
  }
  // The parse comes before the version check, the version check before the refill.
  Json v2 = with("/version", 2);
  v2["signer"]["public"] = "not bytes";
  EXPECT_EQ(reply_to(request_line("nope", v2)), "{\"error\":\"MLS operation rejected\"}");
  v2 = with("/version", 2);
  v2["storage"] = Json::parse(bad_storage);
  EXPECT_EQ(reply_to(request_line("nope", v2)), "{\"error\":\"Unsupported private state\"}");
}

// A request line of exactly `size` bytes before its LF, parsed up to
// "Missing private state".
std::string padded_request(std::size_t size) {
  // size counts from the opening brace. The pad fills what the 17-byte prefix and the closing
  // quote and brace leave.
  std::string line = "{\"op\":\"x\",\"pad\":\"";
  line.append(size - line.size() - 2, 'a');
  line += "\"}";
  return line;
}

TEST(RequestLoop, ReadLimit) {
  // A line of 32,000,000 bytes before its LF is still answered, and the line after it is read.
  auto at_limit = run_engine(padded_request(32'000'000) + "\n{}\n");
  EXPECT_EQ(at_limit.out, "{\"error\":\"Missing private state\"}\n{\"error\":\"Missing op\"}\n");

  // One byte more: no reply, and the following line is never read.
  auto over = run_engine(padded_request(32'000'001) + "\n{}\n");
  EXPECT_EQ(over.exit_status, 0);
  EXPECT_EQ(over.out, "");
  EXPECT_EQ(over.err, "");

  // A last line without LF may take one byte more.
  auto last = run_engine(padded_request(32'000'001));
  EXPECT_EQ(last.out, "{\"error\":\"Missing private state\"}\n");
}

TEST(RequestLoop, VanishedReaderEndsTheLoopWithStatusZero) {
  // The pipeline feeds many {} lines, and the last head closes the engine's output after 10 bytes.
  // It then prints the engine's status from PIPESTATUS and whether its stderr file stayed empty,
  // so "0 0" means status zero and no stderr output.
  const std::string script = std::string("yes {} | head -n 200000 | ") + TAVORIN_CRYPTO_BINARY +
                             " 2>/tmp/tavorin-crypto-stderr.$$ | head -c 10 >/dev/null; "
                             "s=${PIPESTATUS[2]}; test ! -s /tmp/tavorin-crypto-stderr.$$; e=$?; "
                             "rm -f /tmp/tavorin-crypto-stderr.$$; echo $s $e";
  FILE* pipe = popen(("bash -c '" + script + "'").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[64] = {};
  const std::size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
  pclose(pipe);
  EXPECT_EQ(std::string(buffer, n), "0 0\n");
}

}  // namespace
}  // namespace engine
