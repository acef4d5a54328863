// Verifying a 200 MB update package, pre-hashed and legacy, beside minisign's own verification
// of the same files (the peer: the program started once per iteration, so its start is counted).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../tests/minisign_keys.hpp"
#include "norr_plugin_updater/signature.hpp"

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

void BM_PeerMinisignVerify200MB(benchmark::State& state) {
  auto& p = package();
  for (auto _ : state) {
    if (!p.key.peer_verifies(p.path, p.prehashed)) state.SkipWithError("minisign refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackageSize));
}
BENCHMARK(BM_PeerMinisignVerify200MB)->Unit(benchmark::kMillisecond);

}  // namespace
