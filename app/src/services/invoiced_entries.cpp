#include "tavo_app/services/invoiced_entries.hpp"

#include <system_error>

#include "zarvo_graph/db/store_file.hpp"
#include "zarvo_graph/draft_cover.hpp"

namespace tavo_app::services::data {

namespace {

constexpr std::string_view kEntryUrnPrefix = "zarvo:tavo/timeentry/";

class SuiteInvoicedEntries final : public InvoicedEntryReader {
 public:
  tavo_core::Result<std::vector<std::string>, std::string> load_invoiced_entry_ids(
      const std::filesystem::path& container) const override {
    const auto file = container / "core.sqlite";
    std::error_code missing;
    if (!std::filesystem::exists(file, missing) && !missing) return std::vector<std::string>{};
    auto core = zarvo_graph::db::open_readonly(file);
    if (!core) return tavo_core::err("the suite store " + file.string() + " cannot be opened");
    auto links = zarvo_graph::draft_invoice_links(*core);
    if (!links) return tavo_core::err(links.error().message());
    std::vector<std::string> ids;
    ids.reserve(links->size());
    for (const auto& [entry, invoice] : *links) {
      if (entry.starts_with(kEntryUrnPrefix)) ids.push_back(entry.substr(kEntryUrnPrefix.size()));
    }
    return ids;
  }
};

}  // namespace

std::shared_ptr<const InvoicedEntryReader> suite_invoiced_entry_reader() {
  return std::make_shared<SuiteInvoicedEntries>();
}

}  // namespace tavo_app::services::data
