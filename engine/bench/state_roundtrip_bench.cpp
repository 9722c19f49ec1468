// Cost of carrying a large state through a request: read the line, restore
// the state into a store, write the state back into the reply. The
// operation in between is left out, so this is the fixed cost every
// request pays. Also: reading a hostile line of many tiny containers, and
// writing the roster of a large group.
//
// Peak memory is not measured here (one process holds every benchmark);
// feed the engine binary a line under /usr/bin/time -v for that.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "src/lib/base64.h"
#include "src/lib/execute.h"
#include "src/lib/private_state.h"
#include "src/lib/request.h"
#include "src/lib/roster.h"
#include "tests/reference_json.h"
#include "tests/state_fixture.h"

namespace {

using engine::reference::Json;

// A request line whose storage holds about `target` bytes of base64 text in
// records of 4 KiB, the size of a mid-sized group record.
std::string request_with_storage(std::size_t target) {
  std::mt19937 rng(7);
  Json state = engine::testing::fixture_state();
  Json records = Json::array();
  std::size_t total = 0;
  std::uint32_t index = 0;
  while (total < target) {
    mls::Bytes key(16), value(3072);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : value) b = static_cast<std::uint8_t>(rng());
    key[0] = static_cast<std::uint8_t>(index);
    key[1] = static_cast<std::uint8_t>(index++ >> 8);
    std::string k = engine::base64_encode(key), v = engine::base64_encode(value);
    total += k.size() + v.size();
    records.push_back(Json::array({std::move(k), std::move(v)}));
  }
  state["storage"] = std::move(records);
  return engine::reference::write(Json{{"op", "device.key_package"}, {"state", std::move(state)}}) + "\n";
}

void BM_StateRoundTrip(benchmark::State& bench) {
  const std::string line = request_with_storage(static_cast<std::size_t>(bench.range(0)) << 20);
  for (auto _ : bench) {
    auto request = engine::Request::read(line);
    mls::Store store;
    auto state = engine::restore(*request->member("state"), store);
    if (!state.ok()) bench.SkipWithError("restore failed");
    std::string out;
    out.reserve(line.size() + 1024);  // as the request loop does
    out += "{\"result\":{},\"state\":";
    engine::append_state(out, *state, store);
    out += "}\n";
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * line.size()));
}
BENCHMARK(BM_StateRoundTrip)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// The line checked and its top-level keys found, nothing more.
void BM_ReadOnly(benchmark::State& bench) {
  const std::string line = request_with_storage(static_cast<std::size_t>(bench.range(0)) << 20);
  for (auto _ : bench) {
    auto request = engine::Request::read(line);
    benchmark::DoNotOptimize(request);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * line.size()));
}
BENCHMARK(BM_ReadOnly)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// The line read and the state restored: the round trip without the writing.
void BM_ReadAndRestore(benchmark::State& bench) {
  const std::string line = request_with_storage(static_cast<std::size_t>(bench.range(0)) << 20);
  for (auto _ : bench) {
    auto request = engine::Request::read(line);
    mls::Store store;
    auto state = engine::restore(*request->member("state"), store);
    benchmark::DoNotOptimize(state);
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * line.size()));
}
BENCHMARK(BM_ReadAndRestore)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// {"pad":[{},{},...]} of about 31.9 MB: the most containers a line can hold.
void BM_HostileContainers(benchmark::State& bench) {
  std::string line = "{\"pad\":[";
  while (line.size() < 31'900'000) line += "{},";
  line += "{}]}\n";
  for (auto _ : bench) {
    std::string out;
    auto request = engine::Request::read(line);
    if (!request || engine::execute(*request, out).ok()) bench.SkipWithError("the line should read and fail");
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations() * line.size()));
}
BENCHMARK(BM_HostileContainers)->Unit(benchmark::kMillisecond);

// The roster of a group of n members, as every group result carries it.
void BM_RosterText(benchmark::State& bench) {
  std::mt19937 rng(11);
  std::vector<mls::LeafMember> members;
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(bench.range(0)); ++i) {
    mls::Bytes key(32);
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    members.push_back(mls::LeafMember{
        mls::tree::LeafIndex{i}, mls::Credential::basic(mls::to_bytes("device-" + std::to_string(i))), key, {}});
  }
  std::vector<mls::MemberView> views;
  for (const auto& m : members) {
    views.push_back(mls::MemberView{m.leaf_index, mls::CredentialType::basic,
                                    std::get<mls::BasicCredential>(m.credential.content).identity, m.signature_key});
  }
  for (auto _ : bench) {
    auto text = engine::roster(views);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_RosterText)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
