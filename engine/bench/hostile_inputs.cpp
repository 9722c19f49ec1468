// Worst cases of hostile input, one per family of attack, each as large as a
// request line may be, fed to the engine binary one at a time. Prints the
// reply, the wall and CPU time and the engine's peak memory for each. A
// benchmark: it measures and judges nothing.
//
// Usage: hostile_inputs <path of tavorin-crypto> [--one-core] [--save DIR] [family ...]
//   --one-core  runs the engine on the first CPU of this process's set only
//   --save DIR  also writes each request line to DIR/<family>.line, to profile

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/hostile.h"
#include "src/lib/base64.h"
#include "src/lib/state_budget.h"
#include "tests/reference_json.h"
#include "mls/messages/well_known_extensions.h"

namespace {

using engine::fuzz::Json;
using engine::fuzz::require;
namespace fuzz = engine::fuzz;

// Just under the line limit of 32,000,000 bytes.
constexpr std::size_t kLineSize = 31'900'000;
// Binary payload whose base64 fills such a line, with room for the state.
constexpr std::size_t kPayloadSize = kLineSize / 4 * 3 - (64 << 10);

// Builds one request line per hostile family, each close to the line limit, and runs the engine
// binary on it in a child process. families() pairs each name with a builder that runs only when
// main selects that family. run_engine feeds the line through an unlinked temporary file as the
// child's standard input and drains the reply from a pipe. It takes wall time from a steady clock,
// and CPU time and peak memory from wait4. Every family that needs a real group shares the one
// group fixture.
std::string line_of(const Json& request) { return engine::reference::write(request) + "\n"; }

// Repeats element between open and close, joined by commas, while the finished line stays under
// kLineSize. The two +1 terms count the comma that may precede the next element and the final
// newline. Only the first element goes in without a comma, since only then is the line no longer
// than open.
std::string padded_line(const std::string& open, const std::string& element, const std::string& close) {
  std::string line = open;
  line.reserve(kLineSize + 16);
  while (line.size() + element.size() + 1 + close.size() + 1 < kLineSize) {
    if (line.size() > open.size()) line.push_back(',');
    line += element;
  }
  return line + close + "\n";
}

// ---- the families ----

// The largest ratchet tree the engine lets a Welcome bring to a small state.
std::size_t largest_admitted_tree() { return engine::kMaxStateAfterIncoming / 4 * 3 - (256 << 10); }

// Built on the first call and kept for the whole process, so every family works against the same
// group and device states, and the fixture is built only once.
const fuzz::GroupFixture& fixture() {
  static const fuzz::GroupFixture f = fuzz::make_group_fixture();
  return f;
}

// 65,000 extensions with the rest of the line in their data, 30,000 types
// listed (as many as a leaf can hold).
mls::KeyPackage line_sized_key_package() {
  constexpr std::size_t kExtensions = 65'000;
  // Worked numbers: kPayloadSize is 31,900,000 / 4 * 3 - 65,536 = 23,859,464 bytes, and 23,859,464
  // / 65,000 = 367, so each of the 65,000 extensions gets 361 bytes of data.
  return fuzz::list_heavy_key_package(kExtensions, kPayloadSize / kExtensions - 6, 30'000);
}

// bob processes the given ciphertext, inserted as is, with alice and bob as the approved roster
// and his fixture state.
Json commit_request(const std::string& ciphertext) {
  const auto& fx = fixture();
  return {{"op", "commit.process"},
          {"group", fx.group_id},
          {"ciphertext", ciphertext},
          {"approved_members", Json::array({fx.alice.roster_entry(), fx.bob.roster_entry()})},
          {"state", fx.bob.state}};
}

// A join into the group named "hostile" with no approved members, carrying the joiner state that
// the fuzz support forges.
Json join_request(const std::string& welcome) {
  return {{"op", "group.join"},
          {"group", "hostile"},
          {"welcome", welcome},
          {"approved_members", Json::array()},
          {"state", fuzz::forged_joiner_state()}};
}

// name is what main matches against the command line and prints in the table; line builds the
// request only when called, so families that are not selected cost nothing.
struct Family {
  const char* name;
  const char* what;
  std::function<std::string()> line;
};

std::vector<Family> families() {
  return {
      {"json_empty_objects", "{\"pad\":[{},{},...]}", [] { return padded_line("{\"pad\":[", "{}", "]}"); }},
      {"json_numbers", "{\"pad\":[0,0,...]}", [] { return padded_line("{\"pad\":[", "0", "]}"); }},
      {"json_deep", "{\"pad\":[127 levels deep, ...]}",
       [] { return padded_line("{\"pad\":[", std::string(125, '[') + std::string(125, ']'), "]}"); }},
      {"key_package_lists", "group.add: 65,000 extensions, 30,000 capabilities, zero signatures",
       [] {
         const auto& fx = fixture();
         // alice's state asks to add the line-sized key package, encoded and base64'd, approving
         // identity "kp" with dave's signature key.
         return line_of({{"op", "group.add"},
                         {"group", fx.group_id},
                         {"key_package", engine::base64_encode(mls::encode(line_sized_key_package()))},
                         {"approved_identity", "kp"},
                         {"approved_signature_key", fx.dave.signature_key},
                         {"state", fx.alice.state}});
       }},
      {"commit_add_lists", "commit.process: a member's Add of that KeyPackage",
       [] {
         mls::Commit commit;
         // The commit's only proposal is an Add of that same line-sized key package; alice_commit
         // turns it into alice's message for bob to process.
         commit.proposals.push_back(mls::ProposalOrRef{mls::Proposal{mls::AddProposal{line_sized_key_package()}}});
         return line_of(commit_request(fuzz::alice_commit(fixture(), std::move(commit))));
       }},
      {"commit_big_leaf", "commit.process: a member's path leaf with a 23 MB extension",
       [] {
         mls::Capabilities caps = fuzz::basic_capabilities();
         // The leaf lists 0x0a0b among its capabilities, so its own extension of that type is one
         // it declares.
         caps.extensions = {0x0a0b};
         mls::UpdatePath path;
         path.leaf_node = fuzz::key_package_leaf(caps, "alice", false);
         path.leaf_node.leaf_node_source = mls::LeafNodeSource::commit;
         // The extension's data is kPayloadSize - 4096 = 23,855,368 bytes, each of value 7.
         path.leaf_node.extensions.push_back(mls::Extension{0x0a0b, mls::Bytes(kPayloadSize - 4096, 7)});
         mls::Commit commit;
         commit.path = std::move(path);
         return line_of(commit_request(fuzz::alice_commit(fixture(), std::move(commit))));
       }},
      {"welcome_required_caps", "group.join: required_capabilities of 30,000 types, every leaf listing them",
       [] {
         mls::Capabilities caps = fuzz::basic_capabilities();
         caps.extensions = fuzz::extension_types(30'000);
         mls::RequiredCapabilities required;
         required.extension_types = caps.extensions;
         // As many 60 KB leaves as a state can take in.
         const std::size_t leaves = largest_admitted_tree() / (caps.extensions.size() * 2 + 256);
         return line_of(join_request(
             fuzz::forged_welcome(fuzz::forged_leaves(leaves, caps, true), {mls::make_extension(required)})));
       }},
      {"public_commit_join", "group.join: an unauthenticated PublicMessage with 12 M path ciphertexts",
       [] {
         return line_of({{"op", "group.join"},
                         {"group", "g"},
                         {"welcome", engine::base64_encode(fuzz::public_commit_with_path("g", kPayloadSize / 2 - 1024))},
                         {"approved_members", Json::array()},
                         {"state", fixture().bob.state}});
       }},
      {"public_commit_process", "message.process: the same PublicMessage for the receiver's group",
       [] {
         const auto& fx = fixture();
         return line_of(
             {{"op", "message.process"},
              {"group", fx.group_id},
              {"ciphertext", engine::base64_encode(fuzz::public_commit_with_path(fx.group_id, kPayloadSize / 2 - 1024))},
              {"context", ""},
              {"state", fx.bob.state}});
       }},
      {"forged_tree_131072", "group.join: 131,072 leaves, zero signatures",
       [] {
         return line_of(
             join_request(fuzz::forged_welcome(fuzz::forged_leaves(131'072, fuzz::basic_capabilities(), false), {})));
       }},
      {"forged_tree_largest", "group.join: the largest tree a state takes in, the last leaf's signature zeros",
       [] {
         // Allows about 200 bytes per leaf, so the tree fills what largest_admitted_tree() allows.
         const std::size_t leaves = largest_admitted_tree() / 200;
         return line_of(
             join_request(fuzz::forged_welcome(fuzz::forged_leaves(leaves, fuzz::basic_capabilities(), false), {})));
       }},
  };
}

// ---- running the engine ----

struct Run {
  // At most the first 60 bytes of the reply, with trailing newlines dropped, so it fits on the
  // table row.
  std::string reply_head;
  std::size_t reply_size = 0;
  // wall is seconds from before fork until after the reap; cpu is the child's user plus system
  // seconds; peak_mib comes from ru_maxrss, which Linux reports in KiB.
  double wall = 0, cpu = 0, peak_mib = 0;
};

Run run_engine(const char* engine_path, const std::string& line, bool one_core) {
  char path[] = "/tmp/hostile-inputs-XXXXXX";
  // mkstemp fills in the six X's and opens the file; unlinking it at once leaves only the
  // descriptor, so the file disappears when the last copy of fd is closed.
  const int fd = mkstemp(path);
  require(fd >= 0, "temporary file");
  unlink(path);
  // One write must take the whole line or require stops the tool; lseek then rewinds so the child
  // reads from the start.
  require(write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()), "line written");
  lseek(fd, 0, SEEK_SET);
  int out[2];
  require(pipe(out) == 0, "pipe");

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  require(pid >= 0, "fork");
  if (pid == 0) {
    if (one_core) {
      // Picks the lowest-numbered CPU in this process's current affinity set and pins only the
      // child to it; the parent keeps its own set.
      cpu_set_t set;
      CPU_ZERO(&set);
      cpu_set_t mine;
      sched_getaffinity(0, sizeof mine, &mine);
      for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) {
          CPU_SET(cpu, &set);
          break;
        }
      }
      sched_setaffinity(0, sizeof set, &set);
    }
    // The child reads the line on its standard input and writes its reply into the pipe; it closes
    // the read end, which it does not use.
    dup2(fd, 0);
    dup2(out[1], 1);
    close(out[0]);
    execl(engine_path, engine_path, static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit skips the atexit handlers and stdio buffers the child
    // inherited from the parent.
    _exit(127);
  }
  close(fd);
  // The parent must close its own write end; otherwise read would never see end of file after the
  // child exits, and the loop would block.
  close(out[1]);
  Run run;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    // Takes at most 100 bytes from each chunk, and only while the head is under 100 bytes; the
    // head is cut to 60 after the loop.
    if (run.reply_head.size() < 100) run.reply_head.append(buffer, std::min<std::size_t>(n, 100));
    run.reply_size += static_cast<std::size_t>(n);
  }
  close(out[0]);
  int status = 0;
  rusage usage{};
  // wait4 reaps the child and fills usage with that child's resource counts only.
  wait4(pid, &status, 0, &usage);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (run.reply_head.size() > 60) run.reply_head.resize(60);
  while (!run.reply_head.empty() && (run.reply_head.back() == '\n')) run.reply_head.pop_back();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <tavorin-crypto> [--one-core] [family ...]\n", argv[0]);
    return 2;
  }
  bool one_core = false;
  std::string save_dir;
  std::vector<std::string> wanted;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--one-core") == 0) {
      one_core = true;
    } else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
      save_dir = argv[++i];
    } else {
      wanted.emplace_back(argv[i]);
    }
  }
  std::printf("%-24s %8s %8s %8s %9s  %s\n", "family", "line MB", "wall s", "cpu s", "peak MiB", "reply");
  for (const auto& family : families()) {
    // With no names given, every family runs; otherwise only the named ones run, in the order of
    // families(), not the order of the command line.
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), family.name) == wanted.end()) continue;
    const std::string line = family.line();
    if (!save_dir.empty()) {
      if (FILE* f = std::fopen((save_dir + "/" + family.name + ".line").c_str(), "wb")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
      }
    }
    const Run run = run_engine(argv[1], line, one_core);
    std::printf("%-24s %8.2f %8.3f %8.3f %9.1f  %s\n", family.name, static_cast<double>(line.size()) / 1e6, run.wall,
                run.cpu, run.peak_mib, run.reply_head.c_str());
    // Flushing after each row shows each result as soon as its run ends, since a run can take long
    // and stdout may be a pipe.
    std::fflush(stdout);
  }
  return 0;
}
