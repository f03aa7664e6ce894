// The supervisor's cost on the window's thread: one event of a load, and one tick while a failed
// try waits (four times a second for as long as an outage lasts).
#include <benchmark/benchmark.h>

#include <string>

#include "shell/app/load_supervisor.h"

namespace {

namespace ev = shell::load_event;
using Clock = shell::LoadState::Clock;

const std::string kPlayer = "https://signage.example.com/player/?app=windows&appVersion=0.2.4";

void BM_OneLoad(benchmark::State& state) {
  const auto now = Clock::now();
  for (auto _ : state) {
    shell::LoadState s;
    for (const shell::LoadEvent& event : {shell::LoadEvent{ev::Asked{kPlayer}}, shell::LoadEvent{ev::PolicyAsked{}},
                                          shell::LoadEvent{ev::Started{}}, shell::LoadEvent{ev::Committed{200}},
                                          shell::LoadEvent{ev::Finished{}}}) {
      s = shell::next_load_step(std::move(s), event, now).state;
    }
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_OneLoad);

void BM_TickWhileARetryWaits(benchmark::State& state) {
  const auto now = Clock::now();
  shell::LoadState s;
  s.phase = shell::LoadState::Phase::waiting;
  s.address = s.target = kPlayer;
  s.failures = 3;
  s.failed_at = now;
  for (auto _ : state) {
    s = shell::next_load_step(std::move(s), ev::Tick{}, now).state;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TickWhileARetryWaits);

void BM_LoginChallenge(benchmark::State& state) {
  shell::LoadState s;
  s.address = s.target = "https://screen:secret@signage.example.com/player/";
  const ev::Challenge challenge{false, false, false, "https", "signage.example.com", std::nullopt};
  for (auto _ : state) benchmark::DoNotOptimize(shell::next_load_step(s, challenge, Clock::now()));
}
BENCHMARK(BM_LoginChallenge);

}  // namespace

BENCHMARK_MAIN();
