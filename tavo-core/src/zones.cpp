#include "tavo_core/zones.hpp"

#include <date/tz.h>
#include <date/tz_private.h>  // the zone's own members, for building one by name
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace tavo_core::zones {

namespace {

constexpr std::string_view kZoneFolder = "/usr/share/zoneinfo";

// A relative name of letters, digits and "_+-" in parts separated by "/", none of them "." or
// "..": it cannot name anything outside the zone folder.
bool plain_name(std::string_view name) {
  if (name.empty() || name.size() > 255 || name.front() == '/' || name.back() == '/') return false;
  std::size_t part_start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      const std::string_view part = name.substr(part_start, i - part_start);
      if (part.empty() || part == "." || part == "..") return false;
      part_start = i + 1;
      continue;
    }
    const char c = name[i];
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '+' || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// Whether the file is a compiled zone: it starts with the "TZif" mark.
bool is_zone_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 4> mark{};
  const ssize_t got = ::read(fd, mark.data(), mark.size());
  ::close(fd);
  return got == 4 && std::memcmp(mark.data(), "TZif", 4) == 0;
}

struct Loaded {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<date::time_zone>, std::less<>> zones;
};

Loaded& loaded() {
  static auto* all = new Loaded();  // never destroyed: zones are handed out for the whole run
  return *all;
}

}  // namespace

const date::time_zone* find(std::string_view name) {
  if (!plain_name(name)) return nullptr;
  Loaded& all = loaded();
  std::lock_guard lock(all.mutex);
  if (auto found = all.zones.find(name); found != all.zones.end()) return found->second.get();
  if (!is_zone_file(std::string(kZoneFolder) + "/" + std::string(name))) return nullptr;
  try {
    auto zone = std::make_unique<date::time_zone>(std::string(name), date::detail::undocumented{});
    // The zone reads its file on first use; reading it here keeps a file that is not readable
    // after all from failing a later conversion.
    (void)zone->get_info(date::sys_seconds{});
    return all.zones.emplace(std::string(name), std::move(zone)).first->second.get();
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace tavo_core::zones
