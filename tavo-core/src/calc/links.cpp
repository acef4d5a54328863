#include "tavo_core/calc/links.hpp"

#include <algorithm>

#include "tavo_core/unicode.hpp"

namespace tavo_core::calc::links {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view trim_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

// The raw pieces of the query text, "&"-separated, each split at its first "=".
std::vector<std::pair<std::string_view, std::optional<std::string_view>>> split_query(std::string_view query) {
  std::vector<std::pair<std::string_view, std::optional<std::string_view>>> pieces;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) {
      pieces.emplace_back(piece, std::nullopt);
    } else {
      pieces.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pieces;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;  // fewer than two characters follow
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!unicode::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::optional<UrlParts> parse_url_parts(std::string_view text) {
  text = unicode::trim(text);
  if (unicode::contains_white_space(text)) return std::nullopt;

  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  std::string_view scheme = text.substr(0, sep);
  if (!std::all_of(scheme.begin(), scheme.end(), is_scheme_char)) return std::nullopt;

  std::string_view rest = text.substr(sep + 3);
  rest = rest.substr(0, rest.find('#'));
  std::string_view query;
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string_view host = rest;
  std::string_view path;
  if (std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    host = rest.substr(0, slash);
    path = rest.substr(slash);
  }

  UrlParts parts;
  parts.scheme = std::string(scheme);
  auto decoded_host = percent_decode(host);
  auto decoded_path = percent_decode(path);
  if (!decoded_host || !decoded_path) return std::nullopt;
  parts.host = std::move(*decoded_host);
  parts.path = std::move(*decoded_path);

  if (!query.empty()) {
    for (const auto& [raw_key, raw_value] : split_query(query)) {
      auto key = percent_decode(raw_key);
      if (!key) return std::nullopt;
      QueryPair pair{std::move(*key), std::nullopt};
      if (raw_value) {
        auto value = percent_decode(*raw_value);
        if (!value) return std::nullopt;
        pair.value = std::move(*value);
      }
      parts.query.push_back(std::move(pair));
    }
  }
  return parts;
}

QueryMap query_map(const UrlParts& parts) {
  QueryMap map;
  for (const auto& pair : parts.query) {
    if (pair.value) map[pair.key] = *pair.value;
  }
  return map;
}

std::optional<std::string> query_param(const QueryMap& map, std::string_view key, std::size_t max_chars) {
  auto it = map.find(std::string(key));
  if (it == map.end()) return std::nullopt;
  std::string_view value = unicode::trim(it->second);
  if (value.empty() || unicode::char_count(value) > max_chars) return std::nullopt;
  return std::string(value);
}

std::optional<AgentTimerLink> parse_agent_timer_link(std::string_view text) {
  auto parts = parse_url_parts(text);
  if (!parts) return std::nullopt;
  if (!ascii_iequals(parts->scheme, "tavo") || parts->host != "timer") return std::nullopt;

  std::string_view action = trim_slashes(parts->path);
  QueryMap map = query_map(*parts);
  auto session = query_param(map, "session", kMaxSessionChars);
  if (!session) return std::nullopt;

  if (action == "stop") return AgentTimerLink{AgentTimerLink::Stop{std::move(*session)}};
  if (action != "start") return std::nullopt;

  auto project = query_param(map, "project", kMaxProjectChars);
  if (!project) return std::nullopt;
  std::optional<std::string> note;
  if (auto it = map.find("note"); it != map.end() && !it->second.empty()) {
    note = std::string(unicode::first_chars(it->second, kMaxNoteChars));
  }
  return AgentTimerLink{AgentTimerLink::Start{std::move(*session), std::move(*project), std::move(note)}};
}

}  // namespace tavo_core::calc::links
