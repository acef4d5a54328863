#include "tavo_app/services/autostart.hpp"

#include <cstdlib>
#include <system_error>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_shell/plugins/desktop_entry.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"

namespace tavo_app::services::autostart {

namespace {

constexpr std::string_view kSpace = " \t";

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::string errno_text(const std::error_code& ec) { return std::to_string(ec.value()); }

bool is_group_header(std::string_view line) {
  const auto t = trimmed(line);
  return !t.empty() && t.front() == '[';
}

}  // namespace

std::vector<EntryLocation> entry_locations(std::string_view package_name) {
  const std::string file_name = std::string(package_name) + ".desktop";
  std::vector<EntryLocation> out{{"user", tavo_shell::desktop_entry::user_autostart_dir() / file_name}};
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
  while (!list.empty()) {
    const auto colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // Only absolute folders count, as the base-directory rules say.
    if (!dir.empty() && dir.front() == '/') {
      out.push_back({"system", std::filesystem::path(std::string(dir)) / "autostart" / file_name});
    }
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

std::optional<std::string> quoted_exec(std::string_view exec, std::string_view executable) {
  const std::string_view value = trimmed(exec);
  if (executable.empty() || value.empty() || value.front() == '"') return std::nullopt;
  std::string_view rest;
  if (value == executable) {
    rest = {};
  } else if (value.size() > executable.size() && value.starts_with(executable) && value[executable.size()] == ' ') {
    rest = value.substr(executable.size());
  } else {
    return std::nullopt;
  }
  return tavo_shell::desktop_entry::exec_quoted(executable) + std::string(rest);
}

RepairOutcome repair_entry(const std::filesystem::path& file, std::string_view executable) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return {};
  auto text = tavo_core::file_io::read_file(file);
  if (!text) return {RepairOutcome::Kind::failed, "read: " + errno_text(text.error())};

  std::string out;
  bool in_entry_group = false;
  bool repaired = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    const bool has_newline = end != std::string_view::npos;
    rest.remove_prefix(has_newline ? end + 1 : rest.size());
    std::string kept(line);
    if (is_group_header(line)) {
      in_entry_group = trimmed(line) == "[Desktop Entry]";
    } else if (in_entry_group && !repaired) {
      const auto eq = line.find('=');
      if (eq != std::string_view::npos && trimmed(line.substr(0, eq)) == "Exec") {
        if (auto quoted = quoted_exec(tavo_shell::desktop_entry::unescape_value(line.substr(eq + 1)), executable)) {
          kept = "Exec=" + tavo_shell::desktop_entry::escape_value(*quoted);
          repaired = true;
        } else {
          return {};
        }
      }
    }
    out += kept;
    if (has_newline) out.push_back('\n');
  }
  if (!repaired) return {};
  if (auto written = tavo_core::file_io::write_atomically(file, out); !written) {
    return {RepairOutcome::Kind::failed, "write: " + errno_text(written.error())};
  }
  return {RepairOutcome::Kind::repaired, {}};
}

void repair_run_entry_quoting(std::string_view executable, const std::vector<EntryLocation>& locations) {
  for (const auto& location : locations) {
    const RepairOutcome outcome = repair_entry(location.file, executable);
    if (outcome.kind == RepairOutcome::Kind::repaired) {
      tavo_core::log::info(kLogTarget, "autostart: quoted the {} Run entry", location.place);
    } else if (outcome.kind == RepairOutcome::Kind::failed) {
      tavo_core::log::debug(kLogTarget, "autostart: {} Run entry not quoted: {}", location.place, outcome.error);
    }
  }
}

void repair_run_entry_quoting(std::string_view package_name) {
  auto executable = zarvo_graph::app_registry::registration_executable();
  if (!executable) return;
  repair_run_entry_quoting(executable->string(), entry_locations(package_name));
}

}  // namespace tavo_app::services::autostart
