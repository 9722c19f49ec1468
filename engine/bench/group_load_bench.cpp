// What loading a group costs, apart from the JSON around a request: the
// whole load that commits take, the lighter one of the message operations,
// the roster a reply carries, and how much of the tree a commit rehashes.
// It reads the state of one request captured by group_bench.mjs:
//
//   node engine/bench/group_bench.mjs build/release/engine/tavorin-crypto
//       --sizes 1000,10000 --capture /tmp/capture
//   TAVORIN_CAPTURED_REQUEST=/tmp/capture/message.encrypt-10000.jsonl
//       build/release/engine/engine_group_load_bench
// (each command on one line)
//
// A state written before the tree record kept its hashes shows what loading
// such a state costs, and rehashes the whole tree after a change.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "src/lib/roster.h"
#include "tests/reference_json.h"
#include "tests/restored_state.h"
#include "mls/group/group.h"
#include "mls/treekem/tree_record.h"

namespace {

struct Captured {
  mls::Store store;
  mls::Bytes group_id;
};

const Captured* captured() {
  static const std::optional<Captured> loaded = []() -> std::optional<Captured> {
    const char* path = std::getenv("TAVORIN_CAPTURED_REQUEST");
    if (path == nullptr) return std::nullopt;
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    auto request = engine::reference::parse_line(line);
    if (!request || !request->contains("group") || !request->contains("state")) return std::nullopt;
    const std::string group = (*request)["group"].get<std::string>();
    auto restored = engine::testing::restore_json((*request)["state"]);
    if (!restored.ok()) return std::nullopt;
    Captured out;
    out.store = std::move(restored->store);
    out.group_id = mls::to_bytes(group);
    return out;
  }();
  return loaded ? &*loaded : nullptr;
}

// The captured group's tree record, for the rehash benchmarks.
mls::BytesView tree_record(const Captured& c) {
  mls::Bytes key{'G', 2};
  key.insert(key.end(), c.group_id.begin(), c.group_id.end());
  const mls::Secret* record = c.store.get(key);
  return record ? record->view() : mls::BytesView{};
}

#define NEED_CAPTURE(bench)                                                          \
  const Captured* c = captured();                                                    \
  if (c == nullptr) {                                                                \
    (bench).SkipWithError("set TAVORIN_CAPTURED_REQUEST to a captured request line"); \
    return;                                                                          \
  }

void BM_LoadWhole(benchmark::State& bench) {
  NEED_CAPTURE(bench);
  for (auto _ : bench) {
    auto loaded = mls::group::load_group(c->store, c->group_id);
    if (!loaded.ok() || !loaded->has_value()) bench.SkipWithError("the group does not load");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadWhole)->Unit(benchmark::kMicrosecond);

void BM_LoadForMessages(benchmark::State& bench) {
  NEED_CAPTURE(bench);
  for (auto _ : bench) {
    auto loaded = mls::group::load_group_for_messages(c->store, c->group_id);
    if (!loaded.ok() || !loaded->has_value()) bench.SkipWithError("the group does not load");
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_LoadForMessages)->Unit(benchmark::kMicrosecond);

// The reply's "members": from a whole group's members, and from the views
// of a group loaded for messages.
void BM_RosterOfWholeGroup(benchmark::State& bench) {
  NEED_CAPTURE(bench);
  auto loaded = mls::group::load_group(c->store, c->group_id);
  if (!loaded.ok() || !loaded->has_value()) return bench.SkipWithError("the group does not load");
  for (auto _ : bench) benchmark::DoNotOptimize(engine::roster(mls::group::list_member_views(**loaded)));
}
BENCHMARK(BM_RosterOfWholeGroup)->Unit(benchmark::kMicrosecond);

void BM_RosterOfMessageGroup(benchmark::State& bench) {
  NEED_CAPTURE(bench);
  auto loaded = mls::group::load_group_for_messages(c->store, c->group_id);
  if (!loaded.ok() || !loaded->has_value()) return bench.SkipWithError("the group does not load");
  for (auto _ : bench) benchmark::DoNotOptimize(engine::roster(mls::group::list_member_views(**loaded)));
}
BENCHMARK(BM_RosterOfMessageGroup)->Unit(benchmark::kMicrosecond);

// The tree hash after one member's path changed, as a commit needs it, with
// the hashes of the record (from level `range(0)` up; 32 for none) kept.
void BM_TreeHashAfterOnePath(benchmark::State& bench) {
  NEED_CAPTURE(bench);
  auto tree = mls::treekem::decode_tree_record(tree_record(*c));
  if (!tree.ok()) return bench.SkipWithError("the tree record does not decode");
  const auto level = static_cast<std::uint32_t>(bench.range(0));
  const mls::Bytes record = mls::treekem::encode_tree_record(*tree, level);
  const mls::treekem::LeafIndex changed{tree->leaf_count() / 3};
  std::optional<mls::treekem::PublicTree> loaded;
  for (auto _ : bench) {
    bench.PauseTiming();
    loaded.reset();  // the last one goes untimed, too
    auto decoded = mls::treekem::decode_tree_record(record);
    if (!decoded.ok() || !decoded->blank_direct_path(changed).ok()) bench.SkipWithError("the tree does not change");
    loaded = std::move(*decoded);
    bench.ResumeTiming();
    benchmark::DoNotOptimize(loaded->tree_hash());
  }
  bench.counters["record_bytes"] = static_cast<double>(record.size());
}
// The untimed decode dwarfs the timed part, so the count is fixed.
BENCHMARK(BM_TreeHashAfterOnePath)
    ->Arg(0)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Arg(32)
    ->Iterations(30)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
