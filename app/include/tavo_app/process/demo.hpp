#pragma once
// The demo switch: this application has no demo mode, so a TAVO_DEMO value that asks for one
// stops the start; every other value counts as absent. Decided once per process.

#include <optional>
#include <string>

namespace tavo_app::demo {

struct DemoDecision {
  enum class Kind { off, refused } kind = Kind::off;
  std::string message;  // refused: "TAVO_DEMO is ignored in release builds"
  friend bool operator==(const DemoDecision&, const DemoDecision&) = default;
};

// The decision for a value of TAVO_DEMO (nothing: unset).
DemoDecision decide(const std::optional<std::string>& value);
// The process's decision, computed on first use.
const DemoDecision& demo_requested();
// Off: nothing. Refused: writes "Tavo: demo mode refused: <message> — not starting" to
// standard error and ends the process with exit code 1.
void apply_demo_mode();

}  // namespace tavo_app::demo
