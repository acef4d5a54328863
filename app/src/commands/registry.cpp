#include "tavo_app/commands/registry.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tavo_core/log.hpp"

namespace tavo_app::commands {

namespace {

struct Table {
  std::vector<CommandRow> rows;
  NameBounds bounds;
};

Table make_table() {
  Table table;
  for (auto group : {app::rows(), catalog::rows(), companion::rows(), data::rows(), entries::rows(), feedback::rows(),
                     integrations::rows(), nudge::rows(), onboarding::rows(), reports::rows(), review::rows(),
                     suite::rows(), timers::rows(), webhooks::rows(), whats_new::rows()}) {
    table.rows.insert(table.rows.end(), group.begin(), group.end());
  }
  std::sort(table.rows.begin(), table.rows.end(),
            [](const CommandRow& a, const CommandRow& b) { return a.name < b.name; });
  // A name in two groups would make the lookup pick one of them at random; that is a
  // programming error no run can recover from.
  const auto twice = std::adjacent_find(table.rows.begin(), table.rows.end(),
                                        [](const CommandRow& a, const CommandRow& b) { return a.name == b.name; });
  if (twice != table.rows.end()) {
    tavo_core::log::error("tavo_app::commands", "command {} has two rows", twice->name);
    std::abort();
  }
  if (!table.rows.empty()) {
    const auto [shortest, longest] = std::minmax_element(
        table.rows.begin(), table.rows.end(),
        [](const CommandRow& a, const CommandRow& b) { return a.name.size() < b.name.size(); });
    table.bounds = NameBounds{shortest->name.size(), longest->name.size()};
  }
  return table;
}

const Table& table() {
  static const Table made = make_table();
  return made;
}

}  // namespace

std::vector<std::string_view> window_labels(WindowSet windows) {
  std::vector<std::string_view> labels;
  if (windows & kMain) labels.push_back("main");
  if (windows & kMini) labels.push_back("mini");
  if (windows & kNudge) labels.push_back("nudge");
  if (windows & kPanel) labels.push_back("panel");
  return labels;
}

std::span<const CommandRow> command_table() { return table().rows; }

NameBounds name_bounds() { return table().bounds; }

const CommandRow* find_command(std::string_view name) {
  const Table& t = table();
  if (name.size() < t.bounds.shortest || name.size() > t.bounds.longest) return nullptr;
  auto it = std::lower_bound(t.rows.begin(), t.rows.end(), name,
                             [](const CommandRow& row, std::string_view n) { return row.name < n; });
  return it != t.rows.end() && it->name == name ? &*it : nullptr;
}

}  // namespace tavo_app::commands
