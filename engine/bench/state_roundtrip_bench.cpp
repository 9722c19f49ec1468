// Cost of carrying a large state through a request: parse the line, restore
// the state into a store, persist it back and write the reply. The operation
// in between is left out, so this is the fixed cost every request pays.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "engine/src/lib/base64.h"
#include "engine/src/lib/json_rules.h"
#include "engine/src/lib/private_state.h"
#include "engine/tests/state_fixture.h"

namespace {

// A request line whose storage holds about `target` bytes of base64 text in
// records of 4 KiB, the size of a mid-sized group record.
std::string request_with_storage(std::size_t target) {
  std::mt19937 rng(7);
  engine::Json state = engine::testing::fixture_state();
  engine::Json records = engine::Json::array();
  std::size_t total = 0;
  std::uint32_t index = 0;
  while (total < target) {
    mls::Bytes key(16), value(3072);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : value) b = static_cast<std::uint8_t>(rng());
    key[0] = static_cast<std::uint8_t>(index++);
    std::string k = engine::base64_encode(key), v = engine::base64_encode(value);
    total += k.size() + v.size();
    records.push_back(engine::Json::array({std::move(k), std::move(v)}));
  }
  state["storage"] = std::move(records);
  return engine::write_json(engine::Json{{"op", "device.key_package"}, {"state", std::move(state)}}) + "\n";
}

void BM_StateRoundTrip(benchmark::State& bench) {
  const std::string line = request_with_storage(static_cast<std::size_t>(bench.range(0)) << 20);
  for (auto _ : bench) {
    auto request = engine::parse_json_line(line);
    auto state = engine::deserialize(std::move((*request)["state"]));
    mls::Store store;
    if (!engine::refill_store(*state, store).ok()) bench.SkipWithError("refill failed");
    engine::persist(*state, store);
    engine::Json envelope = {{"result", engine::Json::object()}, {"state", engine::serialize(std::move(*state))}};
    std::string out;
    out.reserve(line.size() + 1024);  // as the request loop does
    engine::append_json(out, envelope);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * line.size()));
}
BENCHMARK(BM_StateRoundTrip)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& bench) {
  const std::string line = request_with_storage(static_cast<std::size_t>(bench.range(0)) << 20);
  for (auto _ : bench) {
    auto request = engine::parse_json_line(line);
    benchmark::DoNotOptimize(request);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * line.size()));
}
BENCHMARK(BM_ParseOnly)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
