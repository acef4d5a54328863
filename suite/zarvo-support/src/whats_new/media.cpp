#include <algorithm>
#include <array>
#include <system_error>

#include "tavo_core/file_io.hpp"
#include "zarvo_support/whats_new.hpp"

namespace zarvo_support::whats_new {
namespace {

constexpr std::size_t kMaxSegment = 64;
constexpr std::array<std::string_view, 7> kMediaExtensions = {"png", "jpg", "jpeg", "gif", "webp", "mp4", "webm"};

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool valid_app_id(std::string_view id) {
  return !id.empty() && id.size() <= kMaxSegment &&
         std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool valid_version(std::string_view version) {
  if (version.empty() || version.size() > kMaxSegment || version.front() == '.') return false;
  if (version.find('.') == std::string_view::npos || version.find("..") != std::string_view::npos) return false;
  return std::all_of(version.begin(), version.end(),
                     [](char c) { return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '.'; });
}

bool valid_file(std::string_view file) {
  if (file.empty() || file.size() > kMaxSegment || file.front() == '.') return false;
  if (!std::all_of(file.begin(), file.end(),
                   [](char c) { return ascii_letter(c) || ascii_digit(c) || c == '-' || c == '.' || c == '_'; }))
    return false;
  const auto dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(file.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), ascii_lower);
  return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) != kMediaExtensions.end();
}

// Keeps the download for the next call; a cache that cannot be written is passed over.
void cache_media(const std::filesystem::path& target, std::string_view bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(target.parent_path(), ignored);
  if (ignored) return;
  (void)tavo_core::file_io::write_file_atomically(target, bytes);
}

}  // namespace

bool valid_media_name(std::string_view app_id, std::string_view version, std::string_view file) {
  return valid_app_id(app_id) && valid_version(version) && valid_file(file);
}

void fetch_media(std::shared_ptr<net::HttpClient> client, net::BlockingRunner files, std::string_view base,
                 const std::filesystem::path& cache, std::string_view app_id, std::string_view version,
                 std::string_view file, MediaDone done) {
  if (!valid_media_name(app_id, version, file)) {
    return done(tavo_core::err("invalid media name " + std::string(app_id) + "/" + std::string(version) + "/" +
                               std::string(file)));
  }
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  auto url = net::ParsedUrl::parse(std::string(base) + "/" + std::string(app_id) + "/" + std::string(version) + "/" +
                                   std::string(file));
  auto app_dir = cache / std::string(app_id);
  auto target = app_dir / std::string(version) / std::string(file);
  auto read = [client = std::move(client), files, url = std::move(url), app_dir = std::move(app_dir),
               target = std::move(target), version = std::string(version), done = std::move(done)]() mutable {
    if (auto cached = tavo_core::file_io::read_file(target)) return done(std::move(*cached));
    if (!url) return done(tavo_core::err("media request failed: " + url.error()));
    net::HttpClient& sender = *client;
    sender.send(net::HttpRequest{std::move(*url), "GET", {}, {}, std::nullopt},
                [client = std::move(client), files, app_dir = std::move(app_dir), target = std::move(target),
                 version = std::move(version), done = std::move(done)](net::HttpResult answer) mutable {
                  if (!answer) {
                    using Kind = net::HttpFailure::Kind;
                    const auto& failure = answer.error();
                    if (failure.kind == Kind::too_large) return done(tavo_core::err(std::string("media file too large")));
                    if (failure.kind == Kind::body) return done(tavo_core::err("media download failed: " + failure.text));
                    return done(tavo_core::err("media request failed: " + failure.text));
                  }
                  if (answer->status < 200 || answer->status > 299)
                    return done(tavo_core::err("media request answered " + std::to_string(answer->status)));
                  if (answer->body.size() > kMaxMediaBytes) return done(tavo_core::err(std::string("media file too large")));
                  files([app_dir = std::move(app_dir), target = std::move(target), version = std::move(version),
                         body = std::move(answer->body), done = std::move(done)]() mutable {
                    cache_media(target, body);
                    prune_other_versions(app_dir, version);
                    done(std::move(body));
                  });
                });
  };
  files(std::move(read));
}

void prune_other_versions(const std::filesystem::path& app_dir, std::string_view version) {
  std::error_code failed;
  std::filesystem::directory_iterator entries(app_dir, failed);
  if (failed) return;
  for (const auto end = std::filesystem::directory_iterator(); entries != end; entries.increment(failed)) {
    if (failed) return;
    const auto& entry = *entries;
    if (entry.path().filename() == std::string(version)) continue;
    std::error_code ignored;
    if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace zarvo_support::whats_new
