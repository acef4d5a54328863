// The asset origin's answers from the embedded build of the front end, read against the
// build's own manifest, and the serving rules on small tables of their own.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tavo_app/process/config.hpp"
#include "tavo_app/context/embedded_assets.hpp"

namespace tavo_app::context::assets {
const AssetTable& frontend_assets();
const AssetTable& test_pages();
}  // namespace tavo_app::context::assets

namespace tavo_app::context::assets {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Built {
  nlohmann::json manifest = nlohmann::json::parse(read_file(TAVO_FRONTEND_MANIFEST));
  std::string entry_script;  // "/assets/index-<tag>.js"
  std::string entry_style;
  std::vector<std::string> views;
  std::vector<std::string> fonts;

  Built() {
    for (const auto& [key, chunk] : manifest.items()) {
      if (!chunk.value("isEntry", false)) continue;
      entry_script = "/" + chunk.at("file").get<std::string>();
      entry_style = "/" + chunk.at("css").at(0).get<std::string>();
      for (const auto& imported : chunk.value("dynamicImports", nlohmann::json::array()))
        views.push_back("/" + manifest.at(imported.get<std::string>()).at("file").get<std::string>());
    }
    for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(TAVO_FRONTEND_DIST) / "assets")) {
      if (file.path().extension() == ".ttf") fonts.push_back("/assets/" + file.path().filename().string());
    }
  }
};

const Built& built() {
  static const Built b;
  return b;
}

EmbeddedAssets program_assets() { return EmbeddedAssets({&frontend_assets()}, std::string(kProductionPolicy)); }

std::string dist_file(std::string_view path) {
  return read_file(std::filesystem::path(TAVO_FRONTEND_DIST) / std::filesystem::path(path).relative_path());
}

TEST(BuiltPage, EveryBuiltFileIsStoredAndComesBackByteForByte) {
  const auto assets = program_assets();
  std::set<std::string> stored;
  std::size_t stored_bytes = 0, plain_bytes = 0;
  assets.iterate([&](const StoredAsset& entry) {
    EXPECT_TRUE(stored.insert(std::string(entry.path)).second) << entry.path;
    stored_bytes += entry.stored_size;
    plain_bytes += entry.plain_size;
  });
  std::set<std::string> on_disk;
  for (auto it = std::filesystem::recursive_directory_iterator(TAVO_FRONTEND_DIST);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().front() == '.') {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file())
      on_disk.insert("/" + std::filesystem::relative(it->path(), TAVO_FRONTEND_DIST).generic_string());
  }
  EXPECT_EQ(stored, on_disk);
  for (const auto& path : on_disk) EXPECT_EQ(assets.get_file(path), dist_file(path)) << path;
  EXPECT_LT(stored_bytes, plain_bytes);
  std::cout << "stored " << stored_bytes << " bytes for " << plain_bytes << " plain bytes in " << stored.size()
            << " files\n";
}

struct Case {
  std::string name;
  std::string request;     // as the shell hands it: percent-decoded, without the leading "/"
  std::string served;      // the file whose bytes come back
  std::string type;
  bool policy;
};

TEST(BuiltPage, RequestsResolveThroughTheirFallbacks) {
  const auto& b = built();
  const std::string entry = b.entry_script.substr(1);
  ASSERT_FALSE(b.fonts.empty());
  ASSERT_FALSE(b.views.empty());
  const std::vector<Case> cases = {
      {"root", "/", "/index.html", "text/html", true},
      {"empty", "", "/index.html", "text/html", true},
      {"index itself", "index.html", "/index.html", "text/html", true},
      {"page without its extension", "index", "/index.html", "text/html", true},
      {"entry script", entry, b.entry_script, "text/javascript", false},
      {"entry script with a leading slash", b.entry_script, b.entry_script, "text/javascript", false},
      {"backslash separators", "assets\\" + entry.substr(7), b.entry_script, "text/javascript", false},
      {"doubled separators", "assets//" + entry.substr(7), b.entry_script, "text/javascript", false},
      {"unknown path without extension", "settings/panes", "/index.html", "text/html", true},
      {"assets folder with its slash", "assets/", "/index.html", "text/html", true},
      {"unknown script", "assets/missing-AAAAAAAA.js", "/index.html", "text/html", true},
      {"invalid UTF-8", "assets/\xff\xfe.js", "/index.html", "text/html", true},
      {"shared style sheet", b.entry_style.substr(1), b.entry_style, "text/css", false},
      {"a view", b.views.front().substr(1), b.views.front(), "text/javascript", false},
      {"a font", b.fonts.front().substr(1), b.fonts.front(), "application/font-sfnt", false},
  };
  const auto assets = program_assets();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto asset = assets.get(c.request);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->bytes, dist_file(c.served));
    EXPECT_EQ(asset->content_type, c.type);
    EXPECT_EQ(asset->content_security_policy.has_value(), c.policy);
  }
  for (const auto& font : b.fonts) EXPECT_EQ(assets.get(font)->content_type, "application/font-sfnt") << font;
  for (const auto& view : b.views) EXPECT_EQ(assets.get(view)->content_type, "text/javascript") << view;
}

TEST(BuiltPage, ThePageIsServedUnderTheConfiguredPolicy) {
  const auto asset = program_assets().get("");
  ASSERT_TRUE(asset && asset->content_security_policy);
  // No placeholder and no digest in this page: the policy goes out as configured.
  EXPECT_EQ(*asset->content_security_policy, kProductionPolicy);
  EXPECT_EQ(asset->content_security_policy->find("nonce"), std::string::npos);
  EXPECT_TRUE(program_assets().csp_digests("/index.html").empty());
  EXPECT_EQ(asset->bytes.find("<script>"), std::string::npos) << "the page holds no inline script";
}

TEST(BuiltPage, TheSameAssetTwiceIsByteIdentical) {
  const auto assets = program_assets();
  const auto first = assets.get(built().entry_script);
  const auto second = assets.get(built().entry_script);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->bytes, second->bytes);
  EXPECT_NE(first->bytes.data(), second->bytes.data());
}

TEST(TestPages, AnInlineScriptGetsItsDigestUnlessStoredWithout) {
  const EmbeddedAssets assets({&test_pages(), &frontend_assets()}, std::string(kProductionPolicy));
  const auto digested = assets.get("test/csp.html");
  ASSERT_TRUE(digested && digested->content_security_policy);
  const std::regex digest("script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='");
  EXPECT_TRUE(std::regex_search(*digested->content_security_policy, digest)) << *digested->content_security_policy;
  const auto undigested = assets.get("test/csp-undigested.html");
  ASSERT_TRUE(undigested);
  EXPECT_EQ(*undigested->content_security_policy, kProductionPolicy);
  // The test pages stand ahead of the page's fallbacks, which still answer the rest.
  EXPECT_EQ(assets.get("")->bytes, dist_file("/index.html"));
}

std::string brotli(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::span<const unsigned char> bytes_of(const std::string& text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

TEST(Decompress, StreamsAcrossManyBuffersAndRefusesBrokenOnes) {
  std::string large;
  // Pseudo-random bytes hardly compress, so the stream spans many input buffers.
  std::uint32_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    large += static_cast<char>(state >> 24);
  }
  const std::string stored = brotli(large);
  ASSERT_GT(stored.size(), 4096u * 3);
  EXPECT_EQ(decompress(bytes_of(stored)), large);
  EXPECT_EQ(decompress(bytes_of(brotli(""))), "");
  EXPECT_FALSE(decompress(bytes_of(stored.substr(0, stored.size() / 2)))) << "cut stream";
  EXPECT_FALSE(decompress(bytes_of(stored + "x"))) << "bytes after the end";
  EXPECT_FALSE(decompress(bytes_of(std::string("not brotli at all"))));
}

TEST(Decompress, ABrokenStreamFallsThroughToThePage) {
  const std::string page = brotli("<p>page</p>");
  const std::string broken = "\xff\xff\xff";
  const StoredAsset entries[] = {
      {"/index.html", bytes_of(page).data(), page.size(), 11},
      {"/broken.js", bytes_of(broken).data(), broken.size(), 3},
  };
  // Two slots per entry with seed 0 as the generator would pick it: find them here.
  std::vector<std::int32_t> slots(8, -1);
  std::uint32_t seed = 0;
  for (;; ++seed) {
    std::fill(slots.begin(), slots.end(), -1);
    const auto a = path_hash(entries[0].path, seed) & 7, b = path_hash(entries[1].path, seed) & 7;
    if (a == b) continue;
    slots[a] = 0;
    slots[b] = 1;
    break;
  }
  const AssetTable table{entries, slots, seed, {}, {}};
  const EmbeddedAssets assets({&table}, std::nullopt);
  const auto asset = assets.get("broken.js");
  ASSERT_TRUE(asset);
  EXPECT_EQ(asset->bytes, "<p>page</p>");
  EXPECT_EQ(asset->content_type, "text/html");
  EXPECT_FALSE(asset->content_security_policy) << "no policy configured";
  EXPECT_FALSE(table.find("/missing"));
}

// A page build whose names clashed in a 128-slot table under every seed while the seed
// reached only the hash's low bits.
TEST(PathHash, ASeedSeparatesEveryNameOfARealBuild) {
  const std::vector<std::string> names = {
      "/assets/Button-Cs1_ws_e.css", "/assets/Button-CzU9-4KQ.js", "/assets/Icon-bWWgHjxk.js",
      "/assets/MainView-Di-ROiJH.css", "/assets/MainView-Dqj8BH3m.js", "/assets/MiniView-Br34rLAZ.css",
      "/assets/MiniView-CR144dqT.js", "/assets/NudgeView-D5W3ivuu.js", "/assets/NudgeView-TJVqZUNL.css",
      "/assets/PanelView-DvGbqk7o.css", "/assets/PanelView-wExalXuG.js", "/assets/PeriodStepper-DaEGSksg.js",
      "/assets/PeriodStepper-DhBxgBNC.css", "/assets/Sora-Light-C3vdDqoD.ttf", "/assets/Sora-Medium-CSNRR0vg.ttf",
      "/assets/Sora-Regular-e_wUX0-X.ttf", "/assets/Sora-SemiBold-DrJZahyS.ttf", "/assets/Syne-Bold-cXLagWfJ.ttf",
      "/assets/Syne-ExtraBold-BLalbh_T.ttf", "/assets/Syne-Regular-Dm6JgIIB.ttf",
      "/assets/Syne-SemiBold-W8_7CXnv.ttf", "/assets/chevron-down-JTfbaI7O.js", "/assets/chevron-up-Pti2y4zz.js",
      "/assets/demo-BUHKS6G3.js", "/assets/index-C57a7lmZ.css", "/assets/index-DbXdneaS.js",
      "/assets/nudgeRules-Bd7DxNAi.js", "/assets/player-play-filled-Civ4Yfln.js", "/index.html"};
  std::optional<std::uint32_t> found;
  for (std::uint32_t seed = 0; seed < 10'000 && !found; ++seed) {
    std::vector<bool> taken(128, false);
    bool clash = false;
    for (const auto& name : names) {
      auto slot = taken[path_hash(name, seed) & 127];
      clash = clash || slot;
      slot = true;
    }
    if (!clash) found = seed;
  }
  EXPECT_TRUE(found);
}

TEST(ContentType, SignatureThenExtension) {
  const std::string ttf("\x00\x01\x00\x00\x00\x10", 6);
  const std::string png("\x89PNG\r\n\x1a\n....", 12);
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/assets/Sora-Regular-x.ttf", ttf, "application/font-sfnt"},
      {"/assets/font.bin", ttf, "application/font-sfnt"},
      {"/assets/logo.css", png, "image/png"},
      {"/assets/logo.svg", png, "image/svg+xml"},
      {"/a.css", "body{}", "text/css"},
      {"/a.js", "x", "text/javascript"},
      {"/a.mjs", "x", "text/javascript"},
      {"/a.html", "<p>", "text/html"},
      {"/a.json", "{}", "application/json"},
      {"/a.ico", "x", "image/vnd.microsoft.icon"},
      {"/a.txt", "x", "text/plain"},
      {"/a.csv", "x", "text/csv"},
      {"/a.bin", "x", "application/octet-stream"},
      {"/LICENSE", "x", "application/octet-stream"},
      {"/v1.2/LICENSE", "x", "application/octet-stream"},
      {"/a.weird", "x", "text/html"},
  };
  for (const auto& [name, bytes, type] : cases) EXPECT_EQ(content_type(name, bytes), type) << name;
}

TEST(Policy, NoncesAndDigestsGoIntoTheirDirectives) {
  const std::string policy = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'";
  std::string page = std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) + "\"></script><script nonce=\"" +
                     std::string(kScriptNoncePlaceholder) + "\"></script>";
  const CspDigest digests[] = {{DigestKind::script, "'sha256-a'"}, {DigestKind::style, "'sha256-b'"}};
  const std::string completed = complete_policy(policy, page, digests);
  const std::regex shape(
      "default-src 'self'; script-src 'self' 'nonce-(\\d+)' 'nonce-(\\d+)' 'sha256-a'; "
      "style-src 'self' 'unsafe-inline' 'sha256-b'; font-src 'self'");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(completed, match, shape)) << completed;
  EXPECT_NE(match[1], match[2]) << "a fresh nonce for each placeholder";
  EXPECT_EQ(page, "<script nonce=\"" + match[1].str() + "\"></script><script nonce=\"" + match[2].str() + "\"></script>");

  std::string plain = "<p>";
  EXPECT_EQ(complete_policy(policy, plain, {}), policy) << "nothing to add leaves the policy as configured";
  std::string styled = std::string(kStyleNoncePlaceholder);
  const std::string with_style = complete_policy("default-src 'self'", styled, {});
  EXPECT_EQ(with_style, "default-src 'self'; style-src 'nonce-" + styled + "'");
}

TEST(AssetKey, SeparatorsAndLeadingSlashGiveOneKey) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/index.html"},          {"index.html", "/index.html"}, {"/index.html", "/index.html"},
      {"a\\b.js", "/a/b.js"},       {"a//b.js", "/a/b.js"},         {"a/\xc3\xa9.js", "/a/\xc3\xa9.js"},
      {"a/\xc3.js", "/a/\xef\xbf\xbd.js"}, {"\xed\xa0\x80", "/\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key(path), key) << path;
}

}  // namespace
}  // namespace tavo_app::context::assets
