#pragma once
// What the suite actions of this application do to it: the one interface through which the
// action runner acts, implemented once by the application over its state, and its failure
// with the fixed German texts that reach the caller.
//
// Threads: the suite action worker's thread and a command's thread may call one handler at
// the same time; an implementation takes the application's own locks.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"
#include "tavo_core/result.hpp"

namespace tavo_zarvo::worker {

inline constexpr std::string_view kProjectNotFound = "Projekt nicht gefunden.";
inline constexpr std::string_view kEntryNotFound = "Zeiteintrag nicht gefunden.";
inline constexpr std::string_view kEntryNotRunning = "Dieser Zeiteintrag läuft nicht.";
inline constexpr std::string_view kEntryInvoiced = "Eintrag ist fakturiert und schreibgeschützt.";
inline constexpr std::string_view kShuttingDown = "Tavo is shutting down";

class SuiteActionError {
 public:
  enum class Kind { ProjectNotFound, EntryNotFound, EntryNotRunning, EntryInvoiced, Failed };
  explicit SuiteActionError(Kind kind) : kind_(kind) {}
  // Any other failure, with its own text (a store error, a timer refusal, the shutdown).
  static SuiteActionError failed(std::string text) { return SuiteActionError(Kind::Failed, std::move(text)); }
  Kind kind() const { return kind_; }
  std::string message() const;
  friend bool operator==(const SuiteActionError&, const SuiteActionError&) = default;

 private:
  SuiteActionError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

template <class T>
using HandlerResult = tavo_core::Result<T, SuiteActionError>;

struct ActionNewEntry {
  std::string project_id{};
  std::string description{};
  std::optional<std::string> notes = std::nullopt;
  tavo_core::Instant start{};
  tavo_core::Instant end{};
  std::optional<bool> billable = std::nullopt;
};

struct ActionNewProject {
  std::optional<double> hourly_rate = std::nullopt;
  std::string name{};
  std::string client_id{};
  std::optional<std::string> description = std::nullopt;
};

// Absent fields stay as they are.
struct ActionEntryEdit {
  std::string entry_id{};
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> project_id = std::nullopt;
  std::optional<std::string> notes = std::nullopt;
  std::optional<tavo_core::Instant> start = std::nullopt;
  std::optional<tavo_core::Instant> end = std::nullopt;
  std::optional<bool> billable = std::nullopt;
};

class SuiteActionHandler {
 public:
  virtual ~SuiteActionHandler() = default;
  // Ordered by name.
  virtual HandlerResult<std::vector<tavo_core::Project>> list_active_projects() const = 0;
  virtual HandlerResult<std::vector<tavo_core::Client>> list_active_clients() const = 0;
  // One place per running timer, newest start first: its project's name, none without one.
  virtual HandlerResult<std::vector<std::optional<std::string>>> running_timer_project_names() const = 0;
  // Brings the panel forward so that the user decides.
  virtual HandlerResult<void> open_panel() const = 0;
  // Running timers are replaced; the new entry's id.
  virtual HandlerResult<std::string> start_timer(const std::string& project_id, const std::string& description) const = 0;
  // Running timers keep running.
  virtual HandlerResult<std::string> start_parallel_timer(const std::string& project_id,
                                                          const std::string& description) const = 0;
  // That running entry, or every running timer for an empty id.
  virtual HandlerResult<void> stop_timer(const std::string& entry_id) const = 0;
  virtual HandlerResult<std::string> add_entry(const ActionNewEntry& entry) const = 0;
  virtual HandlerResult<std::string> create_project(const ActionNewProject& project) const = 0;
  virtual HandlerResult<std::string> edit_entry(const ActionEntryEdit& edit) const = 0;
};

}  // namespace tavo_zarvo::worker
