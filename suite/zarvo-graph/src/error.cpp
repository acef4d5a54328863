#include "zarvo_graph/error.hpp"

#include <fmt/core.h>
#include <sqlite3.h>

#include <array>
#include <utility>

namespace zarvo_graph {

GraphError GraphError::container_unavailable() { return GraphError(Kind::ContainerUnavailable); }

GraphError GraphError::store_unavailable(std::string message) {
  GraphError e(Kind::StoreUnavailable);
  e.text_ = std::move(message);
  return e;
}

GraphError GraphError::event_gap(std::int64_t min_seq) {
  GraphError e(Kind::EventGap);
  e.min_seq_ = min_seq;
  return e;
}

GraphError GraphError::lock_timeout(std::string lock_name) {
  GraphError e(Kind::LockTimeout);
  e.text_ = std::move(lock_name);
  return e;
}

GraphError GraphError::organization_not_found(std::string text) {
  GraphError e(Kind::OrganizationNotFound);
  e.text_ = std::move(text);
  return e;
}

GraphError GraphError::organization_in_use(std::string text) {
  GraphError e(Kind::OrganizationInUse);
  e.text_ = std::move(text);
  return e;
}

GraphError GraphError::empty_project_name() { return GraphError(Kind::EmptyProjectName); }

GraphError GraphError::json(std::string message) {
  GraphError e(Kind::Json);
  e.text_ = std::move(message);
  return e;
}

GraphError GraphError::io(std::error_code error, std::string message) {
  GraphError e(error);
  e.text_ = std::move(message);
  return e;
}

GraphError::GraphError(sqlite::SqliteError error) : kind_(Kind::Sqlite), sqlite_(std::move(error)) {}

GraphError::GraphError(std::error_code error) : kind_(Kind::Io), io_(error) {}

std::string sqlite_error_text(const sqlite::SqliteError& error) {
  if (!error.message.empty()) return error.message;
  return sqlite3_errstr(error.extended_code);
}

std::string GraphError::message() const {
  switch (kind_) {
    case Kind::ContainerUnavailable: return "zarvo container unavailable";
    case Kind::StoreUnavailable: return "store unavailable: " + text_;
    case Kind::EventGap: return fmt::format("event log gap: requested sequence precedes minSeq {}", min_seq_);
    case Kind::LockTimeout: return "lock timeout: " + text_;
    case Kind::OrganizationNotFound: return "organization not found: " + text_;
    case Kind::OrganizationInUse: return "organization still in use: " + text_;
    case Kind::EmptyProjectName: return "Project name must not be empty";
    case Kind::Sqlite: return "database error: " + sqlite_error_text(*sqlite_);
    case Kind::Io: return "I/O error: " + (text_.empty() ? io_.message() : text_);
    case Kind::Json: return "JSON error: " + text_;
  }
  return {};
}

std::string_view kind_name(GraphError::Kind kind) {
  static constexpr std::array<std::string_view, 10> names = {
      "ContainerUnavailable", "StoreUnavailable", "EventGap", "LockTimeout", "OrganizationNotFound",
      "OrganizationInUse",    "EmptyProjectName", "Sqlite",   "Io",          "Json"};
  return names[static_cast<std::size_t>(kind)];
}

namespace {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string GraphError::debug_string() const {
  const std::string_view name = kind_name(kind_);
  switch (kind_) {
    case Kind::ContainerUnavailable:
    case Kind::EmptyProjectName: return std::string(name);
    case Kind::EventGap: return fmt::format("EventGap {{ min_seq: {} }}", min_seq_);
    case Kind::Sqlite:
      return fmt::format("Sqlite(SqliteError {{ code: {}, extended_code: {}, message: {} }})", sqlite_->code,
                         sqlite_->extended_code, debug_quoted(sqlite_->message));
    case Kind::Io:
      if (!text_.empty())
        return fmt::format("Io(Custom {{ code: {}, error: {} }})", io_.value(), debug_quoted(text_));
      return fmt::format("Io(Os {{ code: {}, message: {} }})", io_.value(), debug_quoted(io_.message()));
    default: return fmt::format("{}({})", name, debug_quoted(text_));
  }
}

std::optional<std::string> GraphError::source_message() const {
  switch (kind_) {
    case Kind::Sqlite: return sqlite_error_text(*sqlite_);
    case Kind::Io: return text_.empty() ? io_.message() : text_;
    case Kind::Json: return text_;
    default: return std::nullopt;
  }
}

bool operator==(const GraphError& a, const GraphError& b) {
  if (a.kind_ != b.kind_ || a.text_ != b.text_ || a.min_seq_ != b.min_seq_ || a.io_ != b.io_) return false;
  if (a.sqlite_.has_value() != b.sqlite_.has_value()) return false;
  return !a.sqlite_ || (a.sqlite_->extended_code == b.sqlite_->extended_code && a.sqlite_->message == b.sqlite_->message);
}

std::ostream& operator<<(std::ostream& out, const GraphError& error) { return out << error.message(); }

}  // namespace zarvo_graph
