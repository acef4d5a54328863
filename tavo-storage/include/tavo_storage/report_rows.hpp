#pragma once
// The billable work not invoiced yet (the report's open items), kept in memory with the columns
// the report reads so that a report does not read it again from the store (by the open work
// index). The rows are read once, then kept current from a log of the entry rows written
// on the store's connection (temporary triggers, so the file's schema stays as it is): a report
// re-reads only the rows written since, and a row no longer open leaves. They are read again
// when that log cannot be trusted: another connection wrote, the schema changed, or too many
// rows were written to list. Any thread but the GTK main thread; read_report_inputs uses them
// under the store's connection lock.

#include <cstddef>
#include <memory>

#include "tavo_storage/error.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

class ReportRows {
 public:
  ReportRows();

  // Brings the rows up to date with the store: the first call reads all the open work.
  StoreStatus refresh(const Store& store);

  // How many open rows are kept and the bytes they take (the rows and the texts they share).
  std::size_t row_count() const;
  std::size_t held_bytes() const;

  struct Kept;  // the rows, the texts, the write log and what they were read at

  // For the report reader.
  Kept& kept() const { return *kept_; }

 private:
  std::shared_ptr<Kept> kept_;
};

}  // namespace tavo_storage
