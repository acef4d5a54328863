#include "tavo_zarvo/sync/meetings.hpp"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/log.hpp"
#include "tavo_zarvo/sync/entry_node.hpp"
#include "tavo_zarvo/sync/service.hpp"
#include "zarvo_graph/core_store/core_store.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_graph/suite_time.hpp"

namespace tavo_zarvo::sync {
namespace {

constexpr std::int32_t kTitleClusters = 200;
constexpr std::int64_t kMaxDurationSeconds = 2'147'483'647;
constexpr std::int64_t kMaxMeetingSeconds = 86'400;

// The first `clusters` extended grapheme clusters of the text (all of a shorter text).
std::string first_graphemes(const std::string& text, std::int32_t clusters) {
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return text;
  breaks->setText(unicode);
  std::int32_t end = breaks->first();
  for (std::int32_t n = 0; n < clusters; ++n) {
    const std::int32_t next = breaks->next();
    if (next == icu::BreakIterator::DONE) return text;
    end = next;
  }
  std::string out;
  unicode.tempSubString(0, end).toUTF8String(out);
  return out;
}

std::optional<std::string> string_member(const nlohmann::json& payload, const char* key) {
  const auto found = payload.find(key);
  if (found == payload.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A whole number of seconds: an integer, or a number without fraction below 9.2e18.
std::optional<std::int64_t> whole_seconds_member(const nlohmann::json& payload, const char* key) {
  const auto found = payload.find(key);
  if (found == payload.end()) return std::nullopt;
  if (found->is_number_integer()) {
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    return found->get<std::int64_t>();
  }
  if (!found->is_number_float()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace

MeetingBooking meeting_booking(std::string_view payload_json, const tavo_core::Instant& fallback_start) {
  auto parsed = tavo_core::json_reader::read(payload_json);
  const nlohmann::json payload = parsed && parsed->is_object() ? std::move(*parsed) : nlohmann::json::object();

  auto title = string_member(payload, "title");
  MeetingBooking booking;
  booking.title = first_graphemes(title && !title->empty() ? *title : std::string("Meeting"), kTitleClusters);
  booking.start = zarvo_graph::parse_suite_time(string_member(payload, "start")).value_or(fallback_start);

  std::optional<tavo_core::Instant> end = zarvo_graph::parse_suite_time(string_member(payload, "end"));
  if (!end) {
    if (auto seconds = whole_seconds_member(payload, "durationSeconds")) {
      end = booking.start.plus_seconds(std::clamp(*seconds, -kMaxDurationSeconds, kMaxDurationSeconds));
    }
  }
  tavo_core::Instant candidate = end.value_or(booking.start);
  if (candidate < booking.start) candidate = booking.start;
  // At the far end of the date range the cap is the start itself.
  const tavo_core::Instant cap = booking.start.plus_seconds(kMaxMeetingSeconds).value_or(booking.start);
  booking.end = cap < candidate ? cap : candidate;
  return booking;
}

void SuiteSync::align_for_edges(const std::string& entry_id, const std::optional<std::string>& engagement_id) {
  auto core = zarvo_graph::core_store::CoreStore::open(container_);
  if (!core) return;
  const auto urn = time_entry_urn(entry_id);
  auto reader = zarvo_graph::GraphReader::open(container_);
  if (!reader.core()) {
    tavo_core::log::warn("tavo_zarvo::sync::meetings", "zarvo: GraphReader unavailable, `for` edges of {} not aligned: {}",
                         entry_id, "core.sqlite does not open read-only");
  } else if (auto aligned = replace_for_edges(*core, reader, entry_id, engagement_id, tavo_core::Instant::now());
             !aligned) {
    tavo_core::log::warn("tavo_zarvo::sync::meetings", "zarvo: aligning `for` edges of {} failed: {}", entry_id,
                         aligned.error().message());
  }
  (void)core->append_event("timeentry.assigned", urn, "{}", zarvo_graph::SuiteApp::Tavo);
  (void)change_bus_.post();
}

}  // namespace tavo_zarvo::sync
