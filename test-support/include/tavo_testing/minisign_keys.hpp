#pragma once
// Update-signing keys and signatures made by the minisign program in a test folder, in the
// base64 forms the updater reads, and minisign's own verdict on a package.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tavo_testing/https_recorder.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace norr_plugin_updater::testing {

inline std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], kAlphabet[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const auto n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const auto n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[(n >> 18) & 63], kAlphabet[(n >> 12) & 63], kAlphabet[(n >> 6) & 63], '='};
  }
  return out;
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// One minisign key pair without a password, in its own folder.
class MinisignKey {
 public:
  MinisignKey() {
    const bool made = tavo_testing::run_quietly(
        {"minisign", "-G", "-W", "-f", "-p", public_file().string(), "-s", secret_file().string()});
    if (!made) throw std::runtime_error("minisign could not make a key");
  }
  std::filesystem::path public_file() const { return dir_.path() / "update.pub"; }
  std::filesystem::path secret_file() const { return dir_.path() / "update.key"; }
  // The public key file's text in base64, as the configuration carries it.
  std::string pubkey() const { return encode_base64(file_text(public_file())); }

  // Signs the package file; the signature file's text (not yet in base64).
  std::string sign(const std::filesystem::path& package, const std::string& trusted_comment, bool legacy = false) const {
    const auto signature = package.string() + ".minisig";
    std::vector<std::string> args = {"minisign", "-S", "-s", secret_file().string(), "-m", package.string(),
                                     "-x", signature, "-t", trusted_comment};
    if (legacy) args.push_back("-l");
    if (!tavo_testing::run_quietly(args)) throw std::runtime_error("minisign could not sign");
    return file_text(signature);
  }

  // minisign's verdict on the package and the signature file's text.
  bool peer_verifies(const std::filesystem::path& package, const std::string& signature_text) const {
    const auto signature = package.string() + ".check.minisig";
    write_file(signature, signature_text);
    return tavo_testing::run_quietly(
        {"minisign", "-V", "-q", "-p", public_file().string(), "-m", package.string(), "-x", signature});
  }

 private:
  tavo_testing::TempDir dir_;
};

}  // namespace norr_plugin_updater::testing
