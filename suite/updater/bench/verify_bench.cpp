// Verifying a 200 MB update package, pre-hashed and legacy, beside minisign's own verification
// of the same files (the peer: the program started once per iteration, so its start is counted).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "norr_plugin_updater/signature.hpp"
#include "tavo_testing/bench_summary.hpp"
#include "tavo_testing/minisign_keys.hpp"

namespace {

namespace testing = norr_plugin_updater::testing;
constexpr std::size_t kPackageSize = 200u * 1024 * 1024;

struct Package {
  tavo_testing::TempDir dir;
  testing::MinisignKey key;
  std::filesystem::path path = dir.path() / "Tavo-x86_64.AppImage";
  std::string bytes;
  std::string prehashed;
  std::string legacy;
  Package() {
    bytes.resize(kPackageSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    testing::write_file(path, bytes);
    prehashed = key.sign(path, "timestamp:1\tversion:0.20.0");
    legacy = key.sign(path, "timestamp:1\tversion:0.20.0", true);
  }
};

Package& package() {
  static Package shared;
  return shared;
}

namespace summary = tavo_testing::bench_summary;

double timed(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
double status_mib(std::string_view key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(std::string(key) + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0;
}

// The peak resident memory the work adds above what the process holds before it: the kernel's
// peak mark is reset first (clear_refs 5).
double peak_added_mib(const std::function<void()>& work) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const double before = status_mib("VmRSS");
  work();
  return status_mib("VmHWM") - before;
}

void verify(benchmark::State& state, const std::string& signature_text) {
  auto& p = package();
  const auto signature = testing::encode_base64(signature_text);
  const auto pubkey = p.key.pubkey();
  for (auto _ : state) {
    if (!norr_plugin_updater::verify_signature(p.bytes, signature, pubkey, "0.20.0", true)) state.SkipWithError("refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
}

void BM_VerifySignaturePrehashed200MB(benchmark::State& state) { verify(state, package().prehashed); }
BENCHMARK(BM_VerifySignaturePrehashed200MB)->Unit(benchmark::kMillisecond);

void BM_VerifySignatureLegacy200MB(benchmark::State& state) { verify(state, package().legacy); }
BENCHMARK(BM_VerifySignatureLegacy200MB)->Unit(benchmark::kMillisecond);

// The headline rows: our verification of the package held in memory beside `minisign -Vm` of
// the same file (the program started once per iteration, so its start is counted), and the
// peak memory the verification adds to the package's.
void BM_VerifyBesideMinisign200MB(benchmark::State& state) {
  auto& p = package();
  const auto signature = testing::encode_base64(p.prehashed);
  const auto pubkey = p.key.pubkey();
  std::vector<double> ours, peers, ratios, added;
  for (auto _ : state) {
    bool ok = true;
    const double mine = timed([&] {
      added.push_back(peak_added_mib([&] {
        ok = static_cast<bool>(norr_plugin_updater::verify_signature(p.bytes, signature, pubkey, "0.20.0", true));
      }));
    });
    const double peer = timed([&] { ok = ok && p.key.peer_verifies(p.path, p.prehashed); });
    if (!ok) {
      state.SkipWithError("a verification refused the package");
      return;
    }
    ours.push_back(mine);
    peers.push_back(peer);
    ratios.push_back(mine / peer);
  }
  state.counters["ours_ms"] = median_of(ours) * 1e3;
  state.counters["minisign_ms"] = median_of(peers) * 1e3;
  state.counters["added_mib"] = median_of(added);
  summary::add_row("verify_signature of a 200 MB package", summary::milliseconds(median_of(ours)),
                   "minisign -Vm " + summary::milliseconds(median_of(peers)), median_of(ratios), "ratio <= 1.50");
  const double extra = *std::max_element(added.begin(), added.end());
  summary::add_row("verify_signature's peak memory beyond the 200 MB package", fmt::format("{:.1f} MiB", extra),
                   "limit 16 MiB", extra / 16.0, "ratio <= 1.00");
}
BENCHMARK(BM_VerifyBesideMinisign200MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
