#include "tavo_app/process/demo.hpp"

#include <cstdio>
#include <cstdlib>

#include "tavo_core/unicode.hpp"

namespace tavo_app::demo {

DemoDecision decide(const std::optional<std::string>& value) {
  if (!value || !tavo_core::unicode::is_valid_utf8(*value)) return {};
  const auto first = value->find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  const auto last = value->find_last_not_of(" \t\n\r\f\v");
  if (value->substr(first, last - first + 1) == "0") return {};
  return DemoDecision{DemoDecision::Kind::refused, "TAVO_DEMO is ignored in release builds"};
}

const DemoDecision& demo_requested() {
  static const DemoDecision decision = [] {
    const char* value = std::getenv("TAVO_DEMO");
    return decide(value ? std::optional<std::string>(value) : std::nullopt);
  }();
  return decision;
}

void apply_demo_mode() {
  const DemoDecision& decision = demo_requested();
  if (decision.kind == DemoDecision::Kind::off) return;
  std::fprintf(stderr, "Tavo: demo mode refused: %s — not starting\n", decision.message.c_str());
  std::fflush(stderr);
  std::exit(1);
}

}  // namespace tavo_app::demo
