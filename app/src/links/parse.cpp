#include <algorithm>
#include <charconv>
#include <cmath>

#include "tavo_app/links/deeplink.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::orchestrator::deeplink {

namespace {

namespace links = tavo_core::calc::links;
namespace unicode = tavo_core::unicode;

constexpr std::size_t kMaxTitleChars = 200;
constexpr std::size_t kMaxSourceChars = 64;
constexpr std::size_t kMaxExternalIdChars = 128;
constexpr std::int64_t kMaxSpanSeconds = 86400;

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(std::string_view s) {
  int value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)"; "t" and a blank may stand for "T", "z"
// for "Z".
std::optional<tavo_core::Instant> parse_rfc3339(std::string_view s) {
  if (s.size() < 20) return std::nullopt;
  const std::string_view year = s.substr(0, 4), month = s.substr(5, 2), day = s.substr(8, 2), hour = s.substr(11, 2),
                         minute = s.substr(14, 2), second = s.substr(17, 2);
  if (!digits(year) || s[4] != '-' || !digits(month) || s[7] != '-' || !digits(day)) return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(hour) || s[13] != ':' || !digits(minute) || s[16] != ':' || !digits(second)) return std::nullopt;
  std::size_t at = 19;
  std::uint32_t nanos = 0;
  if (s[at] == '.') {
    ++at;
    const std::size_t begin = at;
    std::uint32_t scale = 100000000;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      nanos += static_cast<std::uint32_t>(s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == begin) return std::nullopt;
  }
  if (at >= s.size()) return std::nullopt;
  std::int64_t offset_seconds = 0;
  const std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") {
    offset_seconds = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone.substr(1, 2)) && zone[3] == ':' &&
             digits(zone.substr(4, 2))) {
    const int oh = number(zone.substr(1, 2)), om = number(zone.substr(4, 2));
    if (oh > 23 || om > 59) return std::nullopt;
    offset_seconds = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
  } else {
    return std::nullopt;
  }
  auto local = tavo_core::Instant::from_civil(number(year), static_cast<unsigned>(number(month)),
                                              static_cast<unsigned>(number(day)), static_cast<unsigned>(number(hour)),
                                              static_cast<unsigned>(number(minute)),
                                              static_cast<unsigned>(number(second)), nanos);
  if (!local) return std::nullopt;
  return local->plus_seconds(-offset_seconds);
}

// Decimal seconds since 1970, read as a floating-point number, cut to whole milliseconds.
std::optional<tavo_core::Instant> parse_unix_seconds(std::string_view s) {
  double seconds = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), seconds);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(seconds)) return std::nullopt;
  const double millis = std::trunc(seconds * 1000.0);
  // Beyond what a 64-bit count holds: certainly outside the calendar.
  if (!(millis > -9.2e18 && millis < 9.2e18)) return std::nullopt;
  return tavo_core::Instant::from_unix_millis(static_cast<std::int64_t>(millis));
}

bool is_source_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

bool is_id_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::optional<std::string> query_value(const links::QueryMap& query, const char* key) {
  auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<TimerLink> parse_timer_link(std::string_view text) {
  auto parts = links::parse_url_parts(text);
  if (!parts || unicode::ascii_lower(parts->scheme) != "tavo" || parts->host != "timer") return std::nullopt;
  std::string_view action = parts->path;
  while (!action.empty() && action.front() == '/') action.remove_prefix(1);
  const auto query = links::query_map(*parts);
  auto session = links::query_param(query, "session", links::kMaxSessionChars);
  if (!session) return std::nullopt;
  if (action == "stop") return TimerLink{TimerLink::Stop{std::move(*session)}};
  if (action != "start") return std::nullopt;
  auto project = links::query_param(query, "project", links::kMaxProjectChars);
  if (!project) return std::nullopt;
  std::optional<std::string> note;
  if (auto raw = query_value(query, "note"); raw && !raw->empty())
    note = std::string(unicode::first_chars(*raw, links::kMaxNoteChars));
  return TimerLink{TimerLink::Start{std::move(*session), std::move(*project), std::move(note)}};
}

std::string collapse_whitespace(std::string_view text) {
  std::string out;
  std::string word;
  std::size_t i = 0;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    out += word;
    word.clear();
  };
  while (i < text.size()) {
    // One character at a time, so that a multi-byte blank (U+3000) splits as well.
    const std::size_t len = unicode::first_chars(text.substr(i), 1).size();
    const std::string_view ch = text.substr(i, len == 0 ? 1 : len);
    if (unicode::contains_white_space(ch)) {
      flush();
    } else {
      word += ch;
    }
    i += ch.size();
  }
  flush();
  return out;
}

std::optional<tavo_core::Instant> parse_link_time(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = unicode::trim(*text);
  if (trimmed.empty()) return std::nullopt;
  if (auto at = parse_rfc3339(trimmed)) return at;
  return parse_unix_seconds(trimmed);
}

std::string meeting_title(std::string_view raw) {
  return std::string(unicode::first_chars(unicode::trim(raw), kMaxTitleChars));
}

std::string_view text(MeetingRefusal refusal) {
  switch (refusal) {
    case MeetingRefusal::missing_parameters: return "tavo://meeting: missing or invalid parameters";
    case MeetingRefusal::invalid_source: return "tavo://meeting ignored: invalid or too long source";
    case MeetingRefusal::id_too_long: return "tavo://meeting ignored: external id too long";
    case MeetingRefusal::implausible_span: return "tavo://meeting ignored: implausible time span";
  }
  return "tavo://meeting: missing or invalid parameters";
}

tavo_core::Result<MeetingImport, MeetingRefusal> check_meeting_link(const links::QueryMap& query,
                                                                     std::string_view fallback_title) {
  const auto start = parse_link_time(query_value(query, "start"));
  const auto end = parse_link_time(query_value(query, "end"));
  if (!start || !end) return tavo_core::err(MeetingRefusal::missing_parameters);
  const auto source = query_value(query, "source");
  const auto id = query_value(query, "id");
  if (!source || source->empty() || !id || id->empty()) return tavo_core::err(MeetingRefusal::missing_parameters);
  if (unicode::char_count(*source) > kMaxSourceChars || !std::all_of(source->begin(), source->end(), is_source_char))
    return tavo_core::err(MeetingRefusal::invalid_source);
  if (unicode::char_count(*id) > kMaxExternalIdChars) return tavo_core::err(MeetingRefusal::id_too_long);
  const std::int64_t span_ms = end->unix_millis() - start->unix_millis();
  if (!(*start < *end) || span_ms / 1000 >= kMaxSpanSeconds) return tavo_core::err(MeetingRefusal::implausible_span);
  std::string title = meeting_title(query_value(query, "title").value_or(std::string()));
  if (title.empty()) title = std::string(fallback_title);
  return MeetingImport{*source, *id, std::move(title), *start, *end};
}

std::optional<std::string> client_link_id(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty() || path.size() > 64 || !std::all_of(path.begin(), path.end(), is_id_char)) return std::nullopt;
  return std::string(path);
}

}  // namespace tavo_app::orchestrator::deeplink
