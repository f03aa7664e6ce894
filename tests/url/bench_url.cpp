// Parsing typical server addresses, building the player URL, and matching a
// page URL against the player pattern.
#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "url/url.h"
#include "url/url_pattern.h"

namespace {

constexpr std::array<std::string_view, 5> kServerAddresses{
    "https://signage.example.com",
    "  HTTPS://Signage.Example.com:8443/admin/ ",
    "http://192.168.0.10:8080",
    "https://user:secret@b\xC3\xBC" "cher.example",
    "http://[2001:db8::1]:8080/",
};

void BM_ParseServerAddress(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string_view address : kServerAddresses) benchmark::DoNotOptimize(url::Url::parse(address));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kServerAddresses.size()));
}
BENCHMARK(BM_ParseServerAddress);

void BM_BuildPlayerUrl(benchmark::State& state) {
  const auto server = url::Url::parse("https://signage.example.com:8443");
  for (auto _ : state) {
    auto player = server->join("/player/");
    player->append_query_pairs({{"app", "windows"}, {"appVersion", "0.2.4"}});
    benchmark::DoNotOptimize(player->href());
    benchmark::DoNotOptimize(server->origin().ascii_serialization());
  }
}
BENCHMARK(BM_BuildPlayerUrl);

void BM_CompilePlayerPattern(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(url::compile_remote_pattern("https://signage.example.com:8443/player/*"));
}
BENCHMARK(BM_CompilePlayerPattern);

void BM_MatchPlayerPattern(benchmark::State& state) {
  const auto pattern = url::compile_remote_pattern("https://signage.example.com:8443/player/*");
  constexpr std::array<std::string_view, 2> kPages{
      "https://signage.example.com:8443/player/?app=windows&appVersion=0.2.4&recovered=hang",
      "https://signage.example.com:8443/admin/",
  };
  for (auto _ : state) {
    for (const std::string_view page : kPages) benchmark::DoNotOptimize(pattern->test(page));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPages.size()));
}
BENCHMARK(BM_MatchPlayerPattern);

}  // namespace

BENCHMARK_MAIN();
