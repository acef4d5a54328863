#include "tavo_app/services/companion_import.hpp"

#include <time.h>

#include <array>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_storage/store.hpp"
#include "zarvo_remote/desktop/session_handler.hpp"
#include "zarvo_remote/payload/time_entry.hpp"

namespace tavo_app::services::companion {
namespace {

using zarvo_remote::desktop::StoreOutcome;

constexpr std::string_view kImportTarget = "tavo_app::services::companion";
constexpr std::string_view kUnreadable = "Unlesbare Zeit.";
constexpr std::string_view kNotRead = "Tavo konnte die Zeit nicht lesen. Sie bleibt auf dem Handy.";
constexpr std::string_view kEndBeforeStart = "Das Ende liegt vor dem Beginn.";
constexpr std::string_view kOverADay = "Die Zeit ist länger als 24 Stunden.";
constexpr std::string_view kNoteTooLong = "Die Notiz ist zu lang.";
constexpr std::string_view kInTheFuture = "Die Zeit liegt in der Zukunft. Bitte die Uhrzeit des Handys prüfen.";
constexpr std::string_view kNotStored = "Tavo konnte die Zeit nicht speichern. Sie bleibt auf dem Handy.";

StoreOutcome refused(std::string_view sentence) { return {StoreOutcome::Rejected{std::string(sentence)}}; }

std::string_view decode_sentence(zarvo_remote::payload::RemoteEntryError error) {
  using Error = zarvo_remote::payload::RemoteEntryError;
  switch (error) {
    case Error::EndBeforeStart: return kEndBeforeStart;
    case Error::Over24Hours: return kOverADay;
    case Error::NoteTooLong: return kNoteTooLong;
    case Error::Unreadable: return kUnreadable;
  }
  return kUnreadable;
}

std::optional<std::string_view> validation_sentence(const tavo_storage::ValidationError& error) {
  using Kind = tavo_storage::ValidationError::Kind;
  switch (error.kind) {
    case Kind::StartTimeInFuture: return kInTheFuture;
    case Kind::InvalidTimeRange: return kEndBeforeStart;
    case Kind::DurationTooLong: return kOverADay;
    default: return std::nullopt;
  }
}

std::string local_text(tavo_core::Instant at, const char* format) {
  const time_t seconds = static_cast<time_t>(at.unix_seconds());
  struct tm local {};
  ::localtime_r(&seconds, &local);
  std::array<char, 32> text{};
  const std::size_t n = std::strftime(text.data(), text.size(), format, &local);
  return std::string(text.data(), n);
}

}  // namespace

StoreOutcome import_staged_entry(const tavo_storage::Store& store, RemoteEntryImporter& importer, std::uint64_t plain_len,
                                 const std::filesystem::path& staged, tavo_core::Instant now) {
  if (plain_len > kLargestStagedEntry) return refused(kUnreadable);
  auto bytes = tavo_core::file_io::read_file(staged);
  if (!bytes) {
    tavo_core::log::error(kImportTarget, "zarvo remote: staged entry unreadable: {}", bytes.error().message());
    return refused(kNotRead);
  }
  const std::string& text = *bytes;
  auto entry = zarvo_remote::payload::parse_remote_time_entry(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!entry) return refused(decode_sentence(entry.error()));

  const tavo_storage::RemoteEntry remote{zarvo_remote::wire::item_id_text(entry->id), entry->start, entry->end,
                                         entry->note, entry->project_id, entry->project_name};
  auto imported = store.import_remote_entry(remote, tavo_core::Instant::from_unix(now.unix_seconds()).value_or(now));
  if (!imported) {
    const tavo_storage::StoreError& error = imported.error();
    const tavo_storage::ValidationError* invalid = error.validation();
    if (invalid) {
      if (auto sentence = validation_sentence(*invalid)) return refused(*sentence);
    }
    tavo_core::log::error(kImportTarget, "zarvo remote: time entry not stored: {}", error.message());
    if (invalid) return refused(kNotStored);
    // A busy or locked database or a full disk passes: the phone keeps the time and tries again.
    tavo_core::log::warn(kImportTarget, "zarvo remote: entry not stored yet: {}", kNotStored);
    return {StoreOutcome::Later{zarvo_remote::wire::LaterCode::not_ready}};
  }
  if (imported->outcome.kind != tavo_storage::RemoteImportOutcome::Kind::AlreadyImported) importer.entry_imported(*imported);
  if (auto durable = store.checkpoint_full(); !durable) {
    tavo_core::log::warn(kImportTarget, "zarvo remote: entry not durable yet: {}", durable.error().message());
    return {StoreOutcome::Later{zarvo_remote::wire::LaterCode::not_ready}};
  }
  return {StoreOutcome::Stored{}};
}

std::optional<std::string_view> remote_toast_key(const tavo_storage::RemoteImportOutcome& outcome) {
  using Kind = tavo_storage::RemoteImportOutcome::Kind;
  if (outcome.kind == Kind::Assigned && outcome.overlap) return "remote.toast.overlap";
  if (outcome.kind == Kind::NeedsProject) return "remote.toast.needsProject";
  return std::nullopt;
}

std::string remote_entry_span(const tavo_core::TimeEntry& entry) {
  if (!entry.start_time) return {};
  std::string span = local_text(*entry.start_time, "%d.%m. %H:%M");
  if (entry.end_time) span += "\u2013" + local_text(*entry.end_time, "%H:%M");
  return span;
}

}  // namespace tavo_app::services::companion
