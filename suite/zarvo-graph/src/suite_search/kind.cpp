#include "zarvo_graph/suite_search/kind.hpp"

namespace zarvo_graph::suite_search {

std::optional<SuiteSearchKind> SuiteSearchKind::of_node(const NodeRecord& node) {
  for (const Value value : kAll) {
    const SuiteSearchKind kind(value);
    if (kind.owner() == node.app && kind.type_word() == node.type) return kind;
  }
  return std::nullopt;
}

std::string_view SuiteSearchKind::type_word() const {
  switch (value_) {
    case Meeting: return "meeting";
    case Task: return "task";
    case Decision: return "decision";
    case TimeEntry: return "timeentry";
    case Call: return "call";
    case Contact: return "contact";
    case Invoice: return "invoice";
    case Expense: return "expense";
  }
  return "";
}

SuiteApp SuiteSearchKind::owner() const {
  switch (value_) {
    case Meeting:
    case Task:
    case Decision: return SuiteApp::Pelu;
    case TimeEntry: return SuiteApp::Tavo;
    case Call:
    case Contact: return SuiteApp::Vux;
    case Invoice:
    case Expense: return SuiteApp::Ranvo;
  }
  return SuiteApp::Core;
}

bool is_done_task(SuiteSearchKind kind, const NodeRecord& node) {
  if (!kind.is_task_like() || (node.type != "task" && node.type != "decision")) return false;
  const auto props = node.task_props();
  return props && props->done;
}

bool is_archived_task(SuiteSearchKind kind, const NodeRecord& node) {
  if (!kind.is_task_like()) return false;
  const auto props = node.task_props();
  return props && props->archived;
}

}  // namespace zarvo_graph::suite_search
