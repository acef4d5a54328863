#include "tavo_core/calc/activity.hpp"

#include <algorithm>
#include <string_view>

#include "calc/numeric.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_core::calc {
namespace {

// Holes of this many minutes between two active minutes or fewer (b - a <= 6) are filled.
constexpr std::int64_t kMaxFilledStep = 6;

bool has_non_space(std::string_view text) { return !unicode::trim(text).empty(); }

void put_if(MinuteValues& values, std::int64_t minute, const std::optional<std::string>& value, bool keep) {
  if (value && keep) values[minute] = *value;
}

}  // namespace

std::int64_t minute_number(Instant day_start, Instant t) {
  return detail::trunc_i64(seconds_between(day_start, t) / 60.0);
}

std::int64_t minute_count_ceil(Instant day_start, Instant t) {
  return detail::ceil_i64(seconds_between(day_start, t) / 60.0);
}

Instant minute_instant(Instant day_start, std::int64_t minute) {
  return add_seconds_f64(day_start, static_cast<double>(minute) * 60.0);
}

ActivityIndex activity_minutes(std::span<const ActivitySample> samples, Instant day_start) {
  ActivityIndex index;
  for (const auto& sample : samples) {
    if (!sample.timestamp) continue;
    const std::int64_t m = minute_number(day_start, *sample.timestamp);
    index.active_minutes.insert(m);
    put_if(index.app_names, m, sample.app_name, sample.app_name && !sample.app_name->empty());
    put_if(index.bundle_ids, m, sample.app_bundle_id, sample.app_bundle_id && !sample.app_bundle_id->empty());
    put_if(index.window_titles, m, sample.window_title, sample.window_title && has_non_space(*sample.window_title));
  }

  std::vector<std::int64_t> filled;
  std::optional<std::int64_t> previous;
  for (std::int64_t m : index.active_minutes) {
    if (previous && m - *previous <= kMaxFilledStep) {
      for (std::int64_t hole = *previous + 1; hole < m; ++hole) filled.push_back(hole);
    }
    previous = m;
  }
  index.active_minutes.insert(filled.begin(), filled.end());
  return index;
}

std::map<std::string, std::int64_t> count_minutes_by_value(const Span& span, Instant day_start,
                                                           const MinuteValues& values) {
  std::map<std::string, std::int64_t> counts;
  const std::int64_t from = minute_number(day_start, span.start);
  const std::int64_t to = minute_count_ceil(day_start, span.end);
  if (from >= to) return counts;
  for (auto it = values.lower_bound(from); it != values.end() && it->first < to; ++it) ++counts[it->second];
  return counts;
}

std::vector<std::string> top_values_in_span(const Span& span, Instant day_start, const MinuteValues& values,
                                            std::size_t n) {
  const auto counts = count_minutes_by_value(span, day_start, values);
  std::vector<std::pair<std::string_view, std::int64_t>> ordered(counts.begin(), counts.end());
  // The map already orders by value, so a stable sort by count keeps ties in byte order.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> top;
  for (std::size_t i = 0; i < ordered.size() && i < n; ++i) top.emplace_back(ordered[i].first);
  return top;
}

std::optional<std::string> top_value_in_span(const Span& span, Instant day_start, const MinuteValues& values) {
  auto top = top_values_in_span(span, day_start, values, 1);
  if (top.empty()) return std::nullopt;
  return std::move(top.front());
}

std::optional<std::string> dominant_value_in_span(const Span& span, Instant day_start,
                                                  const MinuteValues& values) {
  const auto counts = count_minutes_by_value(span, day_start, values);
  const std::pair<const std::string, std::int64_t>* best = nullptr;
  for (const auto& entry : counts) {
    if (!best || entry.second > best->second) best = &entry;
  }
  if (!best) return std::nullopt;
  return best->first;
}

}  // namespace tavo_core::calc
