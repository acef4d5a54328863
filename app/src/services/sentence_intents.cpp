#include "tavo_app/services/sentence_intents.hpp"

#include <utility>

#include "tavo_core/json_writer.hpp"
#include "zarvo_graph/app_registry/app_registry.hpp"
#include "zarvo_graph/graph_reader.hpp"
#include "zarvo_mcp/suite_intent.hpp"
#include "zarvo_mcp/suite_palette/palette.hpp"

namespace tavo_app::services {
namespace {

namespace intent = zarvo_mcp::suite_intent;

ipc::ProposalFact wire_fact(intent::ProposalFact fact) {
  ipc::ProposalFact out{std::move(fact.id), std::move(fact.label), std::move(fact.value), fact.assumed, std::nullopt};
  if (fact.choice) {
    ipc::FactChoice choice{{}, std::move(fact.choice->value), std::move(fact.choice->note)};
    for (auto& option : fact.choice->options) choice.options.push_back({std::move(option.value), std::move(option.label)});
    out.choice = std::move(choice);
  }
  return out;
}

ipc::SentenceProposal wire_proposal(intent::SentenceProposal proposal) {
  ipc::SentenceProposal out;
  out.id = std::move(proposal.id);
  out.app = static_cast<ipc::SuiteApp>(proposal.app.value());
  out.action_id = std::move(proposal.action_id);
  out.title = std::move(proposal.title);
  for (auto& fact : proposal.facts) out.facts.push_back(wire_fact(std::move(fact)));
  out.params_json = tavo_core::json_writer::to_text(proposal.params, {.sort_keys = true});
  out.adjust_in_app = proposal.adjust_in_app;
  return out;
}

class SuiteSentenceIntents final : public SentenceIntents {
 public:
  tavo_core::Result<OfferedActions, std::string> offered_actions(zarvo_graph::GraphReader& reader,
                                                                 const std::filesystem::path& container) const override {
    auto actions = zarvo_mcp::suite_palette::intent_actions(reader, zarvo_graph::SuiteApp::Tavo, [&](zarvo_graph::SuiteApp app) {
      return zarvo_graph::app_registry::is_installed(container, app);
    });
    if (!actions) return tavo_core::err(actions.error().message());
    return std::move(*actions);
  }

  tavo_core::Result<std::vector<ipc::SentenceProposal>, std::string> resolve(const zarvo_ai::AiBackend& backend,
                                                                             const std::filesystem::path& container,
                                                                             const OfferedActions& offered,
                                                                             const SentenceAsk& ask) const override {
    auto proposals = intent::resolve_sentence(ask.sentence, offered, zarvo_graph::SuiteApp::Tavo, ask.language, backend,
                                              container, ask.now, {});
    if (!proposals) return tavo_core::err(std::move(proposals.error()));
    std::vector<ipc::SentenceProposal> wire;
    for (auto& proposal : *proposals) wire.push_back(wire_proposal(std::move(proposal)));
    return wire;
  }
};

}  // namespace

std::shared_ptr<const SentenceIntents> suite_sentence_intents() { return std::make_shared<SuiteSentenceIntents>(); }

}  // namespace tavo_app::services
