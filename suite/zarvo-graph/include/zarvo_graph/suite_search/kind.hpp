#pragma once
// The eight kinds of node the suite search finds, in result order, each of one application.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::suite_search {

class SuiteSearchKind {
 public:
  enum Value : std::uint8_t { Meeting, Task, Decision, TimeEntry, Call, Contact, Invoice, Expense };
  static constexpr std::array<Value, 8> kAll = {Meeting, Task, Decision, TimeEntry, Call, Contact, Invoice, Expense};

  constexpr SuiteSearchKind(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }        // NOLINT(google-explicit-constructor)

  // The kind of the node's exact type word within the application that owns that kind; nothing
  // for any other node ("call" of pelu, every node of core).
  static std::optional<SuiteSearchKind> of_node(const NodeRecord& node);

  // "meeting", "task", "decision", "timeentry", "call", "contact", "invoice", "expense".
  std::string_view type_word() const;
  SuiteApp owner() const;
  bool is_task_like() const { return value_ == Task || value_ == Decision; }

 private:
  Value value_;
};

// A task or decision that is done: sorted behind the open hits. Only for those kinds, a node of
// type "task" or "decision", and details that decode with done set.
bool is_done_task(SuiteSearchKind kind, const NodeRecord& node);
// A task or decision whose details decode with archived set: never a hit.
bool is_archived_task(SuiteSearchKind kind, const NodeRecord& node);

}  // namespace zarvo_graph::suite_search
