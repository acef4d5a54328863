#include "zarvo_support/feedback/logs.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_support::feedback {
namespace {

constexpr auto kRecent = std::chrono::hours(24 * 7);

struct LogFile {
  std::filesystem::path path;
  std::filesystem::file_time_type modified;
};

void replace_all(std::string& text, const std::string& what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

bool continues_character(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The end of the text that fits the room, from the first line start after the cut.
std::string_view kept_end(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text;
  std::size_t cut = text.size() - room;
  while (cut < text.size() && continues_character(text[cut])) ++cut;
  const std::size_t line_feed = text.find('\n', cut);
  if (line_feed != std::string_view::npos) return text.substr(line_feed + 1);
  return text.substr(cut);
}

}  // namespace

std::string collect_logs(const std::filesystem::path& logs_dir, const std::optional<std::filesystem::path>& home) {
  const auto cutoff = std::filesystem::file_time_type::clock::now() - kRecent;
  std::vector<LogFile> files;
  std::error_code error;
  std::filesystem::directory_iterator it(logs_dir, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    const auto status = it->symlink_status(ignored);
    if (ignored || !std::filesystem::is_regular_file(status)) continue;
    const auto modified = it->last_write_time(ignored);
    if (ignored || modified < cutoff) continue;
    files.push_back({it->path(), modified});
  }
  std::stable_sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) { return a.modified > b.modified; });

  const std::string mask = home ? home->string() : std::string();
  std::vector<std::string> sections;
  std::size_t budget = kLogBudget;
  for (const auto& file : files) {
    if (budget < kMinimumRoom) break;
    auto bytes = tavo_core::file_io::read_file(file.path);
    if (!bytes) continue;
    std::string text = tavo_core::unicode::to_valid_utf8(*bytes);
    if (mask.size() > 1) replace_all(text, mask, "~");
    std::string section = "===== " + tavo_core::unicode::to_valid_utf8(file.path.filename().string()) + " =====\n";
    const std::size_t room = budget > section.size() ? budget - section.size() : 0;
    section += kept_end(text, room);
    budget -= std::min(budget, section.size());
    sections.push_back(std::move(section));
  }
  std::string excerpt;
  for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
    if (!excerpt.empty()) excerpt += '\n';
    excerpt += *section;
  }
  return excerpt;
}

}  // namespace zarvo_support::feedback
