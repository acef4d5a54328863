// Build tool: stores every file under a folder as one Brotli stream and writes the C++ source
// of its asset table (tavo_app/context/asset_table.hpp): the streams come in through the
// assembler's .incbin, the paths through a hash table without collisions, and each HTML page's
// inline scripts and styles get their content-security digests.
//
// embed_assets --root DIR --out-dir DIR --name NAME [--no-digest /path.html]...
// writes DIR/NAME.cpp defining `const AssetTable& NAME()` and DIR/NAME/<n>.br.

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tavo_app/context/asset_table.hpp"

namespace fs = std::filesystem;
using tavo_app::context::assets::path_hash;

namespace {

struct Digest {
  bool script;
  std::string source;
};

struct File {
  std::string path;  // "/assets/x.js"
  std::string plain;
  std::string stored;
  std::vector<Digest> digests;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes only when the text differs, so an unchanged build recompiles nothing.
void write_if_changed(const fs::path& path, const std::string& text) {
  if (fs::exists(path) && read_file(path) == text) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string compress(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char base64[64] = {};
  EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The digests of a page's inline <script> (without src) and <style> elements.
std::vector<Digest> inline_digests(const std::string& html) {
  std::vector<Digest> digests;
  const std::string text = lower(html);
  for (const char* tag : {"script", "style"}) {
    const std::string open = std::string("<") + tag;
    const std::string close = std::string("</") + tag;
    for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
      const char next = at + open.size() < text.size() ? text[at + open.size()] : '\0';
      if (!std::isspace(static_cast<unsigned char>(next)) && next != '>') continue;
      const std::size_t head_end = text.find('>', at);
      if (head_end == std::string::npos) break;
      const std::string head = text.substr(at, head_end - at);
      const std::size_t end = text.find(close, head_end);
      if (end == std::string::npos) break;
      const bool external = std::string_view(tag) == "script" && head.find(" src") != std::string::npos;
      if (!external) {
        digests.push_back({std::string_view(tag) == "script",
                           sha256_source(std::string_view(html).substr(head_end + 1, end - head_end - 1))});
      }
      at = end;
    }
  }
  return digests;
}

std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  fs::path root, out_dir;
  std::string name;
  std::set<std::string> no_digest;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--root") root = argv[i + 1];
    else if (flag == "--out-dir") out_dir = argv[i + 1];
    else if (flag == "--name") name = argv[i + 1];
    else if (flag == "--no-digest") no_digest.insert(argv[i + 1]);
    else {
      std::cerr << "embed_assets: unknown option " << flag << "\n";
      return 2;
    }
  }
  if (root.empty() || out_dir.empty() || name.empty()) {
    std::cerr << "usage: embed_assets --root DIR --out-dir DIR --name NAME [--no-digest PATH]...\n";
    return 2;
  }
  try {
    std::vector<File> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      const std::string leaf = it->path().filename().string();
      // The build's own records (.vite/manifest.json) are not part of the page.
      if (!leaf.empty() && leaf.front() == '.') {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      File file;
      file.path = "/" + fs::relative(it->path(), root).generic_string();
      file.plain = read_file(it->path());
      file.stored = compress(file.plain);
      if (file.path.ends_with(".html") && !no_digest.contains(file.path)) file.digests = inline_digests(file.plain);
      files.push_back(std::move(file));
    }
    if (files.empty()) throw std::runtime_error("no files under " + root.string());
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });

    std::size_t slot_count = 1;
    while (slot_count < files.size() * 4) slot_count *= 2;
    // A collision-free seed gets rarer fast as the file count grows against the table, so a
    // table that found none within a bounded search is doubled and searched again.
    std::uint32_t seed = 0;
    std::vector<std::int32_t> slots;
    for (std::uint32_t tried = 0;; ++seed, ++tried) {
      slots.assign(slot_count, -1);
      bool clash = false;
      for (std::size_t i = 0; i < files.size() && !clash; ++i) {
        auto& slot = slots[path_hash(files[i].path, seed) & (slot_count - 1)];
        clash = slot != -1;
        slot = static_cast<std::int32_t>(i);
      }
      if (!clash) break;
      if (tried == 200'000) {
        if (slot_count >= (std::size_t{1} << 24)) throw std::runtime_error("no collision-free seed");
        slot_count *= 2;
        tried = 0;
      }
    }

    const fs::path blob_dir = out_dir / name;
    fs::create_directories(blob_dir);
    std::ostringstream cpp;
    cpp << "// Generated by embed_assets from " << root.generic_string() << "; do not edit.\n"
        << "#include \"tavo_app/context/asset_table.hpp\"\n\n";
    // The streams themselves; their digests stand here so that a changed stream changes this
    // source, which the build (and its compiler cache) follow.
    cpp << "__asm__(\".pushsection .rodata\\n\"\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      const fs::path blob = blob_dir / (std::to_string(i) + ".br");
      write_if_changed(blob, files[i].stored);
      cpp << "        // " << files[i].path << " " << sha256_source(files[i].stored) << "\n"
          << "        \".balign 16\\n" << name << "_" << i << ":\\n\"\n"
          << "        \".incbin \\\"" << blob.generic_string() << "\\\"\\n\"\n";
    }
    cpp << "        \".popsection\\n\");\n\n";
    cpp << "extern \"C\" {\n";
    for (std::size_t i = 0; i < files.size(); ++i)
      cpp << "extern const unsigned char " << name << "_" << i << "[] __asm__(\"" << name << "_" << i << "\");\n";
    cpp << "}\n\nnamespace tavo_app::context::assets {\nnamespace {\n\n";
    cpp << "using enum DigestKind;\n\n";
    std::size_t pages = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i].path.ends_with(".html")) continue;
      ++pages;
      cpp << "constexpr CspDigest k_digests_" << i << "[] = {";
      for (const auto& d : files[i].digests) cpp << "{" << (d.script ? "script" : "style") << ", " << cpp_literal(d.source) << "}, ";
      cpp << (files[i].digests.empty() ? "{script, {}}};\n" : "};\n");
    }
    cpp << "\nconst StoredAsset k_entries[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i)
      cpp << "    {" << cpp_literal(files[i].path) << ", " << name << "_" << i << ", " << files[i].stored.size() << ", "
          << files[i].plain.size() << "},\n";
    cpp << "};\n\nconstexpr std::int32_t k_slots[] = {";
    for (auto s : slots) cpp << s << ",";
    cpp << "};\n\n// This page has no inline script the shell adds, so no digest applies to every page.\n"
        << "constexpr std::span<const CspDigest> k_global;\n\n";
    cpp << "constexpr PageDigests k_pages[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (!files[i].path.ends_with(".html")) continue;
      cpp << "    {" << cpp_literal(files[i].path) << ", std::span<const CspDigest>(k_digests_" << i << ", "
          << files[i].digests.size() << ")},\n";
    }
    cpp << "};\n\n}  // namespace\n\nconst AssetTable& " << name << "() {\n"
        << "  static const AssetTable table{k_entries, k_slots, " << seed << "u, k_global, "
        << (pages ? "k_pages" : "{}") << "};\n  return table;\n}\n\n}  // namespace tavo_app::context::assets\n";
    if (!pages) {
      std::string text = cpp.str();
      // No page: no page digests array (an empty array does not compile).
      const auto at = text.find("constexpr PageDigests k_pages[] = {\n};\n\n");
      if (at != std::string::npos) text.erase(at, std::string("constexpr PageDigests k_pages[] = {\n};\n\n").size());
      write_if_changed(out_dir / (name + ".cpp"), text);
    } else {
      write_if_changed(out_dir / (name + ".cpp"), cpp.str());
    }
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
