// libFuzzer target over what the suite store reads from other applications and from the user:
// every match expression built from the bytes must run on a real FTS5 table without a syntax
// error, and the readers of node details, payloads, cursors and registrations must answer
// without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/describe_params.hpp"
#include "zarvo_graph/event_consumer/invoice_event_payload.hpp"
#include "zarvo_graph/fts_match.hpp"
#include "zarvo_graph/node_props.hpp"
#include "zarvo_graph/sqlite.hpp"
#include "zarvo_graph/string_list.hpp"

namespace {

zarvo_graph::sqlite::Connection& fts_table() {
  static zarvo_graph::sqlite::Connection db = [] {
    auto opened = zarvo_graph::sqlite::Connection::open_memory();
    if (!opened || !opened->exec("CREATE VIRTUAL TABLE m USING fts5(fields);"
                                 "INSERT INTO m(rowid, fields) VALUES (1, 'alpha beta Müller 1234,56')"))
      std::abort();
    return std::move(opened).value();
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto expression = zarvo_graph::fts_match_expression(text)) {
    auto select = fts_table().prepare("SELECT rowid FROM m WHERE m MATCH ?1");
    if (!select) std::abort();
    select->bind(1, *expression);
    for (;;) {
      auto row = select->step();
      if (!row) std::abort();  // the expression was not valid FTS5
      if (!*row) break;
    }
  }
  (void)zarvo_graph::TaskProps::decode(text);
  (void)zarvo_graph::MeetingProps::decode(text);
  (void)zarvo_graph::InvoiceProps::decode(text);
  (void)zarvo_graph::CallProps::decode(text);
  (void)zarvo_graph::app_registry::parse_registration(text);
  (void)zarvo_graph::event_consumer::InvoiceEventPayload::parse(text);
  (void)zarvo_graph::describe_params(text);
  (void)zarvo_graph::parse_string_list(std::string(text));
  return 0;
}
