#include "tavo_core/calc/name_match.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>

#include "tavo_core/unicode.hpp"

namespace tavo_core::calc::name_match {
namespace {

std::string match_key(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

std::vector<std::string> names_of(const std::vector<Candidate>& candidates,
                                  const std::vector<std::size_t>& indices) {
  std::vector<std::string> names;
  names.reserve(indices.size());
  for (std::size_t i : indices) names.push_back(candidates[i].name);
  return names;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string_view without_trailing_separators(std::string_view path) {
  while (!path.empty() && is_separator(path.back())) path.remove_suffix(1);
  return path;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

ProjectMatch resolve_project_by_name(std::string_view query, const std::vector<Candidate>& candidates) {
  std::vector<std::string> all_names;
  all_names.reserve(candidates.size());
  for (const auto& c : candidates) all_names.push_back(c.name);

  std::string q = match_key(query);
  if (q.empty()) return {ProjectMatch::NotFound{std::move(all_names)}};

  std::vector<std::string> keys;
  keys.reserve(candidates.size());
  for (const auto& c : candidates) keys.push_back(match_key(c.name));

  const std::function<bool(const std::string&)> passes[] = {
      [&](const std::string& key) { return key == q; },
      [&](const std::string& key) { return key.starts_with(q); },
      [&](const std::string& key) { return key.find(q) != std::string::npos; },
  };
  for (const auto& matches : passes) {
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (matches(keys[i])) hits.push_back(i);
    }
    if (hits.size() == 1) {
      const auto& c = candidates[hits.front()];
      return {ProjectMatch::Found{c.id, c.name}};
    }
    if (hits.size() > 1) return {ProjectMatch::Ambiguous{names_of(candidates, hits)}};
  }
  return {ProjectMatch::NotFound{std::move(all_names)}};
}

ClientProject split_client_project(std::string_view title) {
  constexpr std::string_view kSeparator = " / ";
  std::size_t first = title.find(kSeparator);
  if (first == std::string_view::npos) return {std::nullopt, std::string(unicode::trim(title))};

  // Joining the pieces after the first again with " / " is the text after the first separator.
  std::string_view client = unicode::trim(title.substr(0, first));
  std::string_view project = unicode::trim(title.substr(first + kSeparator.size()));
  ClientProject out;
  if (!client.empty()) out.client = std::string(client);
  out.project = std::string(project);
  return out;
}

ProjectMatch resolve_session_project(std::string_view title, const std::vector<CandidateWithClient>& candidates) {
  ClientProject parts = split_client_project(title);
  std::optional<std::string> client_key;
  if (parts.client) client_key = unicode::to_lower(*parts.client);

  std::vector<Candidate> kept;
  for (const auto& c : candidates) {
    if (client_key && unicode::to_lower(c.client_name) != *client_key) continue;
    kept.push_back({c.id, c.name});
  }
  return resolve_project_by_name(parts.project, kept);
}

std::string label_for_folder(std::string_view path, const std::map<std::string, std::string>& folder_labels) {
  std::string_view k1 = path;
  if (!k1.empty() && is_separator(k1.back())) k1.remove_suffix(1);
  std::string_view k2 = without_trailing_separators(path);

  if (auto it = folder_labels.find(std::string(k1)); it != folder_labels.end()) return it->second;
  if (!k2.empty()) {
    if (auto it = folder_labels.find(std::string(k2)); it != folder_labels.end()) return it->second;
  }
  return last_path_component(k1);
}

std::string last_path_component(std::string_view path) {
  std::string_view trimmed = without_trailing_separators(path);
  if (trimmed.empty()) return std::string(path.substr(0, 1));
  std::size_t last = trimmed.find_last_of("/\\");
  if (last == std::string_view::npos) return std::string(trimmed);
  return std::string(trimmed.substr(last + 1));
}

bool eq_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() == b.size() &&
      std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); })) {
    return true;
  }
  return unicode::to_lower(a) == unicode::to_lower(b);
}

std::strong_ordering cmp_ignore_case(std::string_view a, std::string_view b) {
  // std::string compares as unsigned bytes through char_traits<char>::compare (memcmp).
  int c = unicode::to_lower(a).compare(unicode::to_lower(b));
  if (c < 0) return std::strong_ordering::less;
  if (c > 0) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

std::vector<std::string> ids_by_recency_then_name(const std::vector<RecencyRecord>& records) {
  struct Keyed {
    const RecencyRecord* record;
    std::string name_key;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(records.size());
  for (const auto& r : records) keyed.push_back({&r, unicode::to_lower(r.name)});

  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
    const auto& a = x.record->at;
    const auto& b = y.record->at;
    if (a.has_value() != b.has_value()) return a.has_value();
    if (a && *a != *b) return *a > *b;
    return x.name_key < y.name_key;
  });

  std::vector<std::string> ids;
  ids.reserve(keyed.size());
  for (const auto& k : keyed) ids.push_back(k.record->id);
  return ids;
}

}  // namespace tavo_core::calc::name_match
