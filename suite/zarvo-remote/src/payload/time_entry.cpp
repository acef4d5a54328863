#include "zarvo_remote/payload/time_entry.hpp"

#include <array>
#include <string_view>

#include "json/convert.hpp"
#include "json/stream_reader.hpp"
#include "tavo_core/unicode.hpp"
#include "wire/item_id_field.hpp"
#include "zarvo_remote/companion/sanitize_label.hpp"

namespace zarvo_remote::payload {

namespace {

using json::Field;
using json::store;
using json::store_optional;
using R = RemoteTimeEntry;

constexpr std::int64_t kEarliestStart = 1'577'836'800;  // 2020-01-01 00:00:00 UTC
constexpr std::int64_t kLongestSeconds = 86'400;
constexpr std::int32_t kWidestOffset = 50'400;  // 14 hours either way
constexpr std::size_t kNoteChars = 2'000;
constexpr std::size_t kProjectIdChars = 128;
constexpr std::size_t kProjectNameChars = 200;

const std::array<Field<R>, 7> kEntryFields{{
    {"id", true, store(&R::id, wire::to_item_id)},
    {"projectId", false, store_optional(&R::project_id, json::to_text)},
    {"projectName", false, store_optional(&R::project_name, json::to_text)},
    {"start", true, store(&R::start, json::to_integer<std::int64_t>)},
    {"end", true, store(&R::end, json::to_integer<std::int64_t>)},
    {"utcOffsetSecs", true, store(&R::utc_offset_secs, json::to_integer<std::int32_t>)},
    {"note", true, store(&R::note, json::to_text)},
}};

const json::Shape kEntryShape{"struct RemoteTimeEntry", "", nullptr};

std::optional<RemoteTimeEntry> decode_entry(std::string_view text) {
  auto top = json::read_top(text, kEntryShape);
  if (!top) return std::nullopt;
  auto entry = json::read_record<R>(top->body, kEntryFields, "struct RemoteTimeEntry");
  if (!entry || json::check_rest(text, top->end)) return std::nullopt;
  return std::move(entry).value();
}

}  // namespace

std::optional<RemoteEntryError> check_remote_time_entry(const RemoteTimeEntry& entry) {
  namespace unicode = tavo_core::unicode;
  if (entry.end <= entry.start) return RemoteEntryError::EndBeforeStart;
  // end is later than start, so the difference fits in 64 unsigned bits.
  const std::uint64_t length = static_cast<std::uint64_t>(entry.end) - static_cast<std::uint64_t>(entry.start);
  if (length > static_cast<std::uint64_t>(kLongestSeconds)) return RemoteEntryError::Over24Hours;
  if (unicode::char_count(entry.note) > kNoteChars) return RemoteEntryError::NoteTooLong;
  if (entry.start < kEarliestStart) return RemoteEntryError::Unreadable;
  if (entry.utc_offset_secs < -kWidestOffset || entry.utc_offset_secs > kWidestOffset) return RemoteEntryError::Unreadable;
  if (entry.project_id && unicode::char_count(*entry.project_id) > kProjectIdChars) return RemoteEntryError::Unreadable;
  if (entry.project_name && unicode::char_count(*entry.project_name) > kProjectNameChars) return RemoteEntryError::Unreadable;
  return std::nullopt;
}

tavo_core::Result<RemoteTimeEntry, RemoteEntryError> parse_remote_time_entry(std::span<const std::uint8_t> bytes) {
  auto entry = decode_entry(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!entry) return tavo_core::err(RemoteEntryError::Unreadable);
  if (auto refused = check_remote_time_entry(*entry)) return tavo_core::err(*refused);
  entry->note = companion::sanitize_label(entry->note, kNoteChars, true);
  if (entry->project_name) entry->project_name = companion::sanitize_label(*entry->project_name, kProjectNameChars, false);
  return std::move(*entry);
}

}  // namespace zarvo_remote::payload
