// libFuzzer target over what an update endpoint and a manifest hand the updater: the bytes
// split at the first line feed into a response body, read as a release manifest, and a
// signature text, verified against a fixed key. A manifest that reads keeps the version it
// announces; nothing crashes on any input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "norr_plugin_updater/release.hpp"
#include "norr_plugin_updater/signature.hpp"
#include "tavo_core/json_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const auto body = input.substr(0, split);
  const auto signature = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);
  if (auto document = tavo_core::json_reader::read(body)) {
    if (auto release = norr_plugin_updater::read_release(*document)) {
      const auto text = release->version.text();
      if (!norr_plugin_updater::parse_release_version(text)) __builtin_trap();
      (void)release->url_for("linux-x86_64");
    }
  }
  constexpr std::string_view kKey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0I2MjNGRkExRDAwMkIyMwpSV1FqS3dBZCtqOWl5OWFpUmw3T1JaQWhyV2QrcFFLNzFjenc1QnBRdCsrd00vS1ZUNGNaZVFERwo=";
  (void)norr_plugin_updater::verify_signature(body, signature, kKey, "1.0.0", true);
  (void)norr_plugin_updater::decode_base64(signature);
  return 0;
}
