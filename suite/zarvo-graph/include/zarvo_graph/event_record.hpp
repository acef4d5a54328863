#pragma once
// One row of the suite event log.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph {

struct EventRecord {
  std::int64_t seq = 0;
  std::string type;          // dotted event name, for example "catalog.changed"
  SuiteUrn urn;              // the item the event is about
  std::string payload = "{}";  // JSON text, taken verbatim
  SuiteApp app;              // the writing application
  tavo_core::Instant ts;

  // Reads the columns seq, type, urn, payloadJSON, app and ts by name. Nothing when urn or app
  // does not parse (such rows are skipped); an error when a column cannot be read.
  static sqlite::Result<std::optional<EventRecord>> from_row(const sqlite::Statement& row);
};

// One read of the event log. A row that is skipped still takes its place in the read, so
// `last_seq` tells how far the read got: the next read continues after it.
struct EventBatch {
  std::vector<EventRecord> events;
  std::int64_t last_seq = 0;  // the seq of the last row examined; the cursor passed when there was none
};

// The event written by CoreStore::insert_event.
struct NewEvent {
  std::string type;
  SuiteUrn urn;
  std::string payload_json;
  SuiteApp app;
  std::string ts;  // suite timestamp text, made by the caller
};

}  // namespace zarvo_graph
