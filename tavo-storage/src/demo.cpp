#include "tavo_storage/demo.hpp"

#include <date/date.h>
#include <date/tz.h>

#include "tavo_core/zones.hpp"

namespace tavo_storage::demo {

namespace {

using tavo_core::BudgetPeriod;
using tavo_core::BudgetType;

constexpr LocalTime at(int y, unsigned mo, unsigned d, unsigned h, unsigned mi) { return LocalTime{y, mo, d, h, mi}; }

}  // namespace

const std::array<DemoClient, 4>& demo_catalog() {
  static const std::array<DemoClient, 4> catalog = {{
      {"Acme GmbH", "#E9B949", 120.0, "Website-Relaunch", "Website Relaunch", "Design-System & Komponenten",
       "Design system & components", 120.0, 2000.0, BudgetType::money, BudgetPeriod::total},
      {"Nordlys AS", "#5B8DEF", 135.0, "Mobile App", "Mobile App", "iOS-App für den Außendienst",
       "iOS app for field service", 135.0, 0.0, std::nullopt, std::nullopt},
      {"Kiosk Studio GbR", "#43B888", 95.0, "Wartung & Support", "Maintenance & Support", "Monatliche Betreuung",
       "Monthly retainer", 95.0, 20.0, BudgetType::hours, BudgetPeriod::monthly},
      {"Fjord Labs", "#B57BE0", 140.0, "AI-Prototyp", "AI Prototype", "On-Device-Embeddings", "On-device embeddings",
       140.0, 8.0, BudgetType::hours, BudgetPeriod::total},
  }};
  return catalog;
}

const std::array<DemoEntry, 25>& demo_entries() {
  static const std::array<DemoEntry, 25> entries = {{
      {"Komponenten-Bibliothek aufgebaut", "Built component library", 0, std::nullopt, at(2026, 6, 24, 9, 0), at(2026, 6, 24, 11, 30), true},
      {"Design-Review umgesetzt", "Implemented design review", 0, std::nullopt, at(2026, 6, 26, 13, 0), at(2026, 6, 26, 16, 0), true},
      {"Barrierefreiheit (WCAG) geprüft", "Checked accessibility (WCAG)", 0, std::nullopt, at(2026, 7, 1, 10, 0), at(2026, 7, 1, 12, 15), true},
      {"Authentifizierung implementiert", "Implemented authentication", 1, std::nullopt, at(2026, 6, 23, 9, 30), at(2026, 6, 23, 12, 30), true},
      {"Push-Benachrichtigungen angebunden", "Wired up push notifications", 1, std::nullopt, at(2026, 6, 25, 14, 0), at(2026, 6, 25, 17, 30), true},
      {"Code-Review & Refactoring", "Code review & refactoring", 1, std::nullopt, at(2026, 7, 1, 9, 0), at(2026, 7, 1, 11, 0), true},
      {"Hotfix-Deployment", "Hotfix deployment", 2, std::nullopt, at(2026, 6, 25, 9, 0), at(2026, 6, 25, 10, 30), true},
      {"Monitoring & Backups geprüft", "Checked monitoring & backups", 2, std::nullopt, at(2026, 7, 2, 15, 0), at(2026, 7, 2, 16, 0), true},
      {"Prototyp-Setup + Embeddings", "Prototype setup + embeddings", 3, std::nullopt, at(2026, 6, 23, 13, 30), at(2026, 6, 23, 17, 30), true},
      {"Modell-Feinabstimmung", "Model fine-tuning", 3, std::nullopt, at(2026, 7, 2, 9, 30), at(2026, 7, 2, 12, 0), true},
      {"Pairing: Navigations-Redesign", "Pairing: navigation redesign", 0, std::nullopt, at(2026, 6, 30, 10, 0), at(2026, 6, 30, 12, 0), true},
      {"Parallel-Session: API-Abstimmung", "Parallel session: API alignment", 1, std::nullopt, at(2026, 6, 30, 10, 0), at(2026, 6, 30, 11, 30), true},
      {"Bereitschaft: Incident-Begleitung", "On-call: incident support", 2, std::nullopt, at(2026, 6, 30, 10, 30), at(2026, 6, 30, 12, 0), true},
      {"Kickoff & Konzept", "Kickoff & concept", 0, "urn:zg:invoice:demo-2026-001", at(2026, 2, 12, 9, 0), at(2026, 2, 12, 13, 0), true},
      {"Discovery-Workshop", "Discovery workshop", 1, "urn:zg:invoice:demo-2026-002", at(2026, 2, 18, 10, 0), at(2026, 2, 18, 16, 0), true},
      {"Machbarkeitsstudie", "Feasibility study", 3, std::nullopt, at(2026, 3, 3, 14, 0), at(2026, 3, 3, 17, 0), true},
      {"Quartals-Wartung", "Quarterly maintenance", 2, std::nullopt, at(2026, 5, 20, 9, 0), at(2026, 5, 20, 12, 0), true},
      {"Grid-System & Tokens", "Grid system & tokens", 0, std::nullopt, at(2026, 6, 8, 9, 30), at(2026, 6, 8, 12, 30), true},
      {"Offline-Sync-Konzept", "Offline sync concept", 1, std::nullopt, at(2026, 6, 10, 14, 0), at(2026, 6, 10, 17, 30), true},
      {"Abend-Session: Benchmarks", "Evening session: benchmarks", 3, std::nullopt, at(2026, 6, 11, 20, 0), at(2026, 6, 11, 22, 30), true},
      {"Dependency-Updates", "Dependency updates", 2, std::nullopt, at(2026, 6, 15, 10, 0), at(2026, 6, 15, 11, 0), true},
      {"Nachtschicht: Deploy", "Night shift: deploy", 0, std::nullopt, at(2026, 6, 17, 21, 0), at(2026, 6, 17, 23, 0), true},
      {"Kartenansicht gebaut", "Built map view", 1, std::nullopt, at(2026, 6, 18, 9, 0), at(2026, 6, 18, 12, 0), true},
      {"Interne Doku & Aufräumen", "Internal docs & cleanup", 0, std::nullopt, at(2026, 6, 24, 16, 0), at(2026, 6, 24, 17, 0), false},
      {"Interne Projektplanung", "Internal project planning", 0, std::nullopt, at(2026, 7, 1, 14, 0), at(2026, 7, 1, 14, 45), false},
  }};
  return entries;
}

tavo_core::Instant demo_time(int year, unsigned month, unsigned day, unsigned hour, unsigned minute) {
  const tavo_core::Instant epoch;
  if (month > 12 || day > 31 || hour >= 24 || minute >= 60) return epoch;
  const date::year_month_day ymd{date::year{year}, date::month{month}, date::day{day}};
  if (!ymd.ok()) return epoch;
  const auto local = date::local_days{ymd} + std::chrono::hours{hour} + std::chrono::minutes{minute};
  const auto* berlin = tavo_core::zones::find("Europe/Berlin");
  if (!berlin) return epoch;
  const auto info = berlin->get_info(local);
  // A time the clock skips has no instant; an ambiguous one is taken at its earlier instant.
  if (info.result == date::local_info::nonexistent) return epoch;
  const auto utc = date::sys_seconds{(local - info.first.offset).time_since_epoch()};
  return tavo_core::Instant::from_unix(utc.time_since_epoch().count()).value_or(epoch);
}

}  // namespace tavo_storage::demo
