#pragma once
// The swap of a restore: under the store's connection lock the live database is checkpointed
// and closed (an in-memory placeholder stands in), saved as the recovery copy, replaced by the
// ready file (a file of the restore's work folder beside the store file, which is moved into
// its place) and reopened. A failed copy, or a replacement that will not open, puts the
// recovery copy back and reopens that; when even that fails the placeholder refuses every
// statement until the program restarts with the failure's text (naming the recovery copy when
// there is one), so that no write lands in memory and is lost.

#include <filesystem>
#include <optional>

#include "tavo_storage/error.hpp"

namespace tavo_storage {
class Store;
}

namespace tavo_storage::backup {

// The recovery copy's path when one was made.
StoreResult<std::optional<std::filesystem::path>> swap_store_file(const Store& store,
                                                                   const std::filesystem::path& replacement);

}  // namespace tavo_storage::backup
