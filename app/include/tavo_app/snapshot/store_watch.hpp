#pragma once
// What the store's writes changed since a kept read, as far as their change sets tell it: the
// time entries they named and whether they touched a client or project. The kept read is not
// to be trusted (read it whole) when another connection or process wrote, the schema changed,
// a write changed entries without naming them or deleted a client or project (its entries go
// with it), or a write's change set has not arrived yet. Builds call it one at a time, on any
// thread; the store calls its listener on the writing thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "tavo_storage/store.hpp"

namespace tavo_app::snapshot {

// Entry ids compare without ASCII case, as the store's do; looked up without a copy of the id.
struct EntryIdLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
using EntryIds = std::set<std::string, EntryIdLess>;

class StoreWatch {
 public:
  StoreWatch();

  struct Since {
    bool whole = true;        // read whole again
    EntryIds entries;         // else: the entries written since
    bool catalogue = false;   // and whether a client or project was written
  };
  // The writes since the read kept at `kept_at`, given the store's version and change generation
  // taken before this build's reads (and so this version or older than what they return). Starts
  // listening on the first call.
  Since since(const tavo_storage::Store& store, const std::optional<tavo_storage::ContentVersion>& kept_at,
              const std::optional<tavo_storage::ContentVersion>& version, std::uint64_t generation);

  struct Heard;

 private:
  std::shared_ptr<Heard> heard_;
};

}  // namespace tavo_app::snapshot
