// Store methods of the saved entry filters. Their writes declare no change area, so no listener
// hears of them.

#include <algorithm>

#include <fmt/format.h>

#include "bookkeeping_tx.hpp"
#include "row_queries.hpp"
#include "rows.hpp"
#include "tavo_core/time.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_storage/name_order.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_storage {

namespace {

constexpr std::string_view kFilterName = "Filter name";
constexpr std::uint32_t kMaxFilterNameChars = 100;

}  // namespace

StoreResult<std::vector<tavo_core::SavedFilterRow>> Store::list_saved_filters() const {
  std::vector<tavo_core::SavedFilterRow> filters;
  {
    auto connection = lock_connection();
    TAVO_ASSIGN_OR_RETURN(filters, tx::query_rows(*connection,
                                                  fmt::format("SELECT {} FROM saved_filter", rows::SAVED_FILTER_COLUMNS),
                                                  saved_filters::map_saved_filter_row));
  }
  std::stable_sort(filters.begin(), filters.end(), [](const auto& a, const auto& b) {
    return name_less_ignoring_case(a.name, b.name);
  });
  return filters;
}

StoreResult<tavo_core::SavedFilterRow> Store::save_filter(const SavedFilterInput& input, tavo_core::Instant now) const {
  const std::string name(tavo_core::unicode::trim(input.name));
  if (name.empty()) return tavo_core::err(StoreError(ValidationError::missing_field(std::string(kFilterName))));
  if (tavo_core::unicode::char_count(name) > kMaxFilterNameChars) {
    return tavo_core::err(StoreError(ValidationError::field_too_long(std::string(kFilterName), kMaxFilterNameChars)));
  }
  return db::deliver(*this, save_filter_tx(*this, name, input, tavo_core::truncate_to_millis(now)), {});
}

StoreResult<bool> Store::delete_saved_filter(std::string_view id) const {
  return db::deliver(*this, delete_saved_filter_tx(*this, id), {});
}

}  // namespace tavo_storage
