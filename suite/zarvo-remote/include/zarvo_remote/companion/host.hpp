#pragma once
// What the companion core asks of the application that carries it: which kinds of item it takes
// and how large, the import of a verified staged item, and the catalog of clients and projects
// for the phone. The answer records are the session's (zarvo_remote/desktop/session_handler.hpp).
//
// Thread safety: called by every session at once; the import and the catalog block on the
// application's store and run on the runtime's blocking pool.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::desktop {
struct StoreOutcome;
struct CatalogSnapshot;
}  // namespace zarvo_remote::desktop

namespace zarvo_remote::companion {

class CompanionHost {
 public:
  virtual ~CompanionHost() = default;
  virtual bool accepts_kind(wire::ItemKind kind) const = 0;
  virtual desktop::StoreOutcome import_staged_entry(const wire::ItemMeta& item, const std::filesystem::path& staged) = 0;
  virtual std::uint64_t max_item_size(wire::ItemKind kind) const = 0;
  // The catalog to send to a phone that holds revision `have`, or none.
  virtual std::optional<desktop::CatalogSnapshot> catalog_for(std::optional<std::int64_t> have) = 0;
};

}  // namespace zarvo_remote::companion
