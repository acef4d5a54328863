#pragma once
// The columns the report reads of every time entry, kept in memory so that a report walks
// them instead of the table. They are read whole once, then kept current from a log of the
// entry rows written on the store's connection (temporary triggers, so the file's schema stays
// as it is): a report re-reads only the rows written since. They are read whole again when
// that log cannot be trusted: another connection wrote, the schema changed, or too many rows
// were written to list. Any thread but the GTK main thread; read_report_inputs uses them under
// the store's connection lock.

#include <cstddef>
#include <memory>

#include "tavo_storage/error.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

class ReportRows {
 public:
  ReportRows();

  // Brings the rows up to date with the store: the first call reads the whole table.
  StoreStatus refresh(const Store& store);

  // How many rows are kept and the bytes they take (the rows and the texts they share).
  std::size_t row_count() const;
  std::size_t held_bytes() const;

  struct Kept;  // the rows, the texts, the write log and what they were read at

  // For the report reader.
  Kept& kept() const { return *kept_; }

 private:
  std::shared_ptr<Kept> kept_;
};

}  // namespace tavo_storage
