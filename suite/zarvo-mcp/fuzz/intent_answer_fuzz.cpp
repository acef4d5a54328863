// libFuzzer target over what an AI tool answers a palette sentence, and the date texts inside
// it: any bytes must give at most three candidates of the offered actions without a crash,
// each completed into a proposal or dropped, and any date text must read or be refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "suite_intent/dates.hpp"
#include "zarvo_mcp/suite_intent.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  static const auto actions = [] {
    zarvo_mcp::suite_intent::PaletteAction entry;
    entry.def.action_id = "tavo.addTimeEntry";
    entry.def.app = zarvo_graph::SuiteApp::Tavo;
    entry.def.param_schema = nlohmann::json::parse(
        R"({"properties":{"projectId":{"type":"string"},"start":{"type":"string","format":"date-time"},)"
        R"("end":{"type":"string","format":"date-time"},"n":{"type":"integer","enum":[1,2.5]}},"required":["projectId"]})");
    return std::vector<zarvo_mcp::suite_intent::PaletteAction>{entry};
  }();
  const auto now = *tavo_core::Instant::from_civil(2025, 3, 14, 9, 20, 0);
  const auto candidates = zarvo_mcp::suite_intent::parse_candidates(answer, actions);
  if (candidates.size() > 3) std::abort();
  zarvo_mcp::suite_intent::IntentContext context;
  context.projects = {{"e1", "Website", "Acme"}};
  context.clients = {"Acme"};
  context.actions = actions;
  context.language = "de";
  context.now = now;
  for (std::size_t i = 0; i < candidates.size(); ++i) (void)zarvo_mcp::suite_intent::propose(candidates[i], i, context);
  (void)zarvo_mcp::suite_intent::read_date_time(answer, now);
  return 0;
}
