#pragma once
// The one rule set behind every figure of money: how many minutes of an entry are billed
// (rounded by the project's, the client's or the default rule), at which hourly rate, in
// which currency, and when an amount fixed by an invoice replaces the calculation.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavo_core/instant.hpp"
#include "tavo_core/records.hpp"

namespace tavo_core::calc::earnings {

struct RoundingRule {
  std::int32_t increment_minutes = 0;
  RoundingMode mode = RoundingMode::nearest;
  friend bool operator==(const RoundingRule&, const RoundingRule&) = default;
};

// One running entry of a live total, for the front end to keep ticking.
struct RunningPart {
  std::string entry_id;
  Instant started_at;
  bool billable = false;
  double hourly_rate = 0;
  RoundingRule rounding;
};

struct LiveTotal {
  std::int64_t base_minutes = 0;
  double base_earnings = 0;
  std::string currency_code;
  std::vector<RunningPart> running;
};

// Whole minutes elapsed since the start for a running entry (0 below one minute), the
// stored duration otherwise.
std::int64_t entry_minutes(const tavo_core::TimeEntry& entry, Instant now);

// The client and the project of one entry, looked up once for all the figures of that entry;
// either is null when it does not resolve.
struct EntryRelations {
  const tavo_core::Client* client = nullptr;
  const tavo_core::Project* project = nullptr;
};

// All clients and projects with the billing defaults, built for one calculation. Every
// id lookup ignores case; of two ids equal but for case, the later row is the one found.
// Each id is lower-cased once here; a lookup by an id as stored needs no lower-casing.
class EarningsContext {
 public:
  EarningsContext(std::vector<tavo_core::Client> clients, std::vector<tavo_core::Project> projects,
                  std::string default_currency, RoundingRule default_rule);

  const tavo_core::Client* client_by_id(std::string_view id) const;
  const tavo_core::Project* project_by_id(std::string_view id) const;
  const tavo_core::Client* client_of(const tavo_core::TimeEntry& entry) const;
  const tavo_core::Project* project_of(const tavo_core::TimeEntry& entry) const;
  EntryRelations relations_of(const tavo_core::TimeEntry& entry) const {
    return EntryRelations{client_of(entry), project_of(entry)};
  }

  std::int64_t entry_minutes(const tavo_core::TimeEntry& entry, Instant now) const {
    return earnings::entry_minutes(entry, now);
  }
  // The project's rule when it has an increment, else the client's, else the default.
  RoundingRule effective_rule(const tavo_core::TimeEntry& entry) const;
  // Entry minutes rounded by the effective rule; never negative.
  std::int64_t billed_minutes(const tavo_core::TimeEntry& entry, Instant now) const;
  // The project's rate when above 0, else the entry's client's, else 0.
  double entry_rate(const tavo_core::TimeEntry& entry) const;
  // The invoiced (frozen) amount, else billed minutes / 60 x rate for billable entries, else 0.
  double entry_earnings(const tavo_core::TimeEntry& entry, Instant now) const;
  // The entry's client's currency code when set, else the default currency.
  const std::string& entry_currency(const tavo_core::TimeEntry& entry) const;

  // The same figures from relations already looked up (relations_of the entry).
  RoundingRule effective_rule(const EntryRelations& relations) const;
  std::int64_t billed_minutes(const tavo_core::TimeEntry& entry, const EntryRelations& relations, Instant now) const;
  double entry_rate(const EntryRelations& relations) const;
  double entry_earnings(const tavo_core::TimeEntry& entry, const EntryRelations& relations, Instant now) const;
  const std::string& entry_currency(const EntryRelations& relations) const;

  const std::string& default_currency() const { return default_currency_; }
  const RoundingRule& default_rule() const { return default_rule_; }

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // Positions in the row lists, so the context can be copied and moved freely.
  using Index = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;
  // A row list with the position of each lower-cased id (the later row of equal keys) and of
  // each id as stored (pointing at that same row).
  template <class Row>
  struct Rows {
    std::vector<Row> rows;
    Index by_key;
    Index by_stored_id;
    const Row* find(std::string_view id) const;
  };
  template <class Row>
  static Rows<Row> index_rows(std::vector<Row> rows);

  Rows<tavo_core::Client> clients_;
  Rows<tavo_core::Project> projects_;
  std::string default_currency_;
  RoundingRule default_rule_;
};

// Stopped entries summed into the base figures, running ones handed over as parts. The
// currency code is copied as given; the caller passes entries of one currency.
LiveTotal tally_entry_earnings(std::span<const tavo_core::TimeEntry* const> entries, const EarningsContext& context,
                               Instant now, const std::string& currency_code);
LiveTotal tally_entry_earnings_by_value(std::span<const tavo_core::TimeEntry> entries,
                                        const EarningsContext& context, Instant now,
                                        const std::string& currency_code);

void to_json(nlohmann::ordered_json& j, const RoundingRule& rule);
void to_json(nlohmann::ordered_json& j, const RunningPart& part);
void to_json(nlohmann::ordered_json& j, const LiveTotal& total);

}  // namespace tavo_core::calc::earnings
