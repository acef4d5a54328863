#include "tavo_app/ipc/launch_args.hpp"

#include <algorithm>

#include "tavo_core/calc/links.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::orchestrator::windows {

namespace {

constexpr std::string_view kPrefix = "tavo://";

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Form decoding of one side of a query pair: "+" is a blank, then the percent escapes.
std::optional<std::string> form_decode(std::string_view raw) {
  std::string plus(raw);
  std::replace(plus.begin(), plus.end(), '+', ' ');
  return tavo_core::calc::links::percent_decode(plus);
}

// The value of the first pair whose key is exactly "id", read from the link's raw query.
std::optional<std::string> first_id(std::string_view link) {
  const std::size_t mark = link.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view query = link.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  for (;;) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    auto key = form_decode(pair.substr(0, eq));
    if (key && *key == "id") {
      return form_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query = query.substr(amp + 1);
  }
  return std::nullopt;
}

}  // namespace

LaunchArgs parse_launch_args(const std::vector<std::string>& args) {
  LaunchArgs out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = tavo_core::unicode::trim(args[i]);
    if (arg == "--toggle") {
      out.toggle = true;
    } else if (arg == "--hidden" || arg == "--minimized" || arg == "--background") {
      out.hidden = true;
    } else if (arg == "--stop-all") {
      out.stop_all = true;
    } else if (arg == "--new-entry") {
      out.new_entry = true;
    } else if (arg.size() > kPrefix.size() && ascii_iequals(arg.substr(0, kPrefix.size()), kPrefix)) {
      out.links.emplace_back(arg);
    }
  }
  return out;
}

LinkTarget link_target(std::string_view link, ipc::HostOs os) {
  auto parts = tavo_core::calc::links::parse_url_parts(link);
  if (!parts || !ascii_iequals(parts->scheme, "tavo") || parts->host.empty()) return link::Unknown{};
  const std::string host = ascii_lower(parts->host);
  if (host == "timer") return link::Timer{};
  if (host == "meeting") return link::Meeting{};
  if (host == "client") return link::Client{};
  if (host == "toggle" || host == "open") {
    if (os == ipc::HostOs::macos) return link::Unknown{};
    if (host == "toggle") return link::Toggle{};
    return link::Open{};
  }
  if (host != "timeentry") return link::Unknown{};
  auto id = first_id(tavo_core::unicode::trim(link));
  if (!id || id->empty() || tavo_core::unicode::char_count(*id) > kMaxTimeEntryIdChars) return link::Unknown{};
  return link::TimeEntry{std::move(*id)};
}

}  // namespace tavo_app::orchestrator::windows
