#include "calc/footer_rule.hpp"

// ptz.h names hh_mm_ss unqualified after using-directives for both date and std::chrono,
// which C++20 makes ambiguous; a declaration in its own namespace is found first. It also
// defines a function without `inline`, so this is the one file that includes it.
namespace Posix {
using date::hh_mm_ss;
}
#include <date/ptz.h>

#include <map>
#include <memory>
#include <mutex>

#include "tavo_core/file_io.hpp"

namespace tavo_core::calc::footer_rule {

namespace {

// Where the date library's OS reader finds the zones.
constexpr std::string_view kZoneInfoDir = "/usr/share/zoneinfo/";

// The footer rule of the zone's file, read once per zone; nothing without a usable one.
const Posix::time_zone* rule_of(const date::time_zone& zone) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Posix::time_zone>, std::less<>> rules;
  const std::string_view name = zone.name();
  std::lock_guard lock(mutex);
  if (const auto found = rules.find(name); found != rules.end()) return found->second.get();
  std::unique_ptr<Posix::time_zone> rule;
  // A zone name never climbs out of the database folder.
  if (!name.empty() && !name.starts_with('/') && name.find("..") == std::string_view::npos) {
    if (const auto file = file_io::read_file(std::string(kZoneInfoDir) + std::string(name))) {
      if (const auto footer = footer_of(*file)) {
        try {
          rule = std::make_unique<Posix::time_zone>(*footer);
        } catch (const std::exception&) {
          // A rule the reader cannot follow: the listed data stays in charge.
        }
      }
    }
  }
  return rules.emplace(std::string(name), std::move(rule)).first->second.get();
}

}  // namespace

std::optional<std::string> footer_of(std::string_view tzif) {
  if (tzif.size() < 5 || !tzif.starts_with("TZif") || tzif[4] < '2') return std::nullopt;
  if (!tzif.ends_with('\n')) return std::nullopt;
  const std::string_view body = tzif.substr(0, tzif.size() - 1);
  const std::size_t start = body.rfind('\n');
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view footer = body.substr(start + 1);
  if (footer.empty()) return std::nullopt;
  for (const char c : footer)
    if (c < 0x20 || c > 0x7e) return std::nullopt;
  return std::string(footer);
}

bool is_after_last_transition(const date::sys_info& info) {
  // The OS reader closes the last range at the end of its year range, far beyond any date the
  // system shows.
  return info.end >= date::sys_days{date::year{10000} / 1 / 1};
}

std::optional<date::sys_info> info_by_rule(const date::time_zone& zone, date::sys_seconds at) {
  const auto* rule = rule_of(zone);
  if (rule == nullptr) return std::nullopt;
  return rule->get_info(at);
}

std::optional<date::local_info> info_by_rule(const date::time_zone& zone, date::local_seconds at) {
  const auto* rule = rule_of(zone);
  if (rule == nullptr) return std::nullopt;
  return rule->get_info(at);
}

}  // namespace tavo_core::calc::footer_rule
