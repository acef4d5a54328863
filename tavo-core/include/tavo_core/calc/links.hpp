#pragma once
// The parts of "tavo://" links, and the timer links that the AI coding tools' hooks send
// ("tavo://timer/start", "tavo://timer/stop"). A link that does not pass is not acted on.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavo_core::calc::links {

struct QueryPair {
  std::string key;
  // Nothing when the piece had no "=".
  std::optional<std::string> value;
  friend bool operator==(const QueryPair&, const QueryPair&) = default;
};

struct UrlParts {
  std::string scheme;  // as written
  std::string host;    // decoded, possibly empty
  std::string path;    // decoded; empty or starting with "/"
  std::vector<QueryPair> query;  // decoded, in text order
  friend bool operator==(const UrlParts&, const UrlParts&) = default;
};

using QueryMap = std::map<std::string, std::string>;

// Splits "scheme://host/path?query#fragment" strictly: white space inside, a bad scheme or
// a malformed percent escape refuses the whole link. The fragment is dropped.
std::optional<UrlParts> parse_url_parts(std::string_view text);

// "%XX" gives one byte ("+" stays "+"); a malformed escape or bytes that are not UTF-8 fail.
std::optional<std::string> percent_decode(std::string_view text);

// The pairs that have a value; a later pair replaces an earlier one with the same key.
QueryMap query_map(const UrlParts& parts);

// The value trimmed; nothing when absent, blank or longer than `max_chars` characters.
std::optional<std::string> query_param(const QueryMap& map, std::string_view key, std::size_t max_chars);

struct AgentTimerLink {
  struct Start {
    std::string session;
    std::string project;
    std::optional<std::string> note;
    friend bool operator==(const Start&, const Start&) = default;
  };
  struct Stop {
    std::string session;
    friend bool operator==(const Stop&, const Stop&) = default;
  };

  std::variant<Start, Stop> action;
  friend bool operator==(const AgentTimerLink&, const AgentTimerLink&) = default;
};

inline constexpr std::size_t kMaxSessionChars = 160;
inline constexpr std::size_t kMaxProjectChars = 200;
inline constexpr std::size_t kMaxNoteChars = 500;

// Nothing when the text is not a valid agent timer link.
std::optional<AgentTimerLink> parse_agent_timer_link(std::string_view text);

}  // namespace tavo_core::calc::links
