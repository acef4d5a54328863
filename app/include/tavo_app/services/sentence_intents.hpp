#pragma once
// What the palette's sentences need of the suite-intent code: the actions a sentence may become,
// and the turn of one sentence into proposals by asking an AI tool. suite_sentence_intents()
// is the suite-intent code's; while the slot in services::SuiteServices is empty, sentences
// answer as the suite being unavailable.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tavo_app/ipc/results.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace zarvo_ai {
class AiBackend;
}
namespace zarvo_graph {
class GraphReader;
}
namespace zarvo_graph::action_registry {
struct PaletteAction;
}

namespace tavo_app::services {

using OfferedActions = std::vector<zarvo_graph::action_registry::PaletteAction>;

// One sentence as the resolver gets it.
struct SentenceAsk {
  std::string sentence;  // at most 500 characters, not blank
  std::string language;  // "de" or "en"
  tavo_core::Instant now;
};

// Any thread; several calls at once are fine, each with its own reader and child process.
class SentenceIntents {
 public:
  virtual ~SentenceIntents() = default;
  // The actions the resolver may propose for this application, from the reader open on the
  // container (whose registry tells which applications are installed); the failure is its text.
  virtual tavo_core::Result<OfferedActions, std::string> offered_actions(zarvo_graph::GraphReader& reader,
                                                                         const std::filesystem::path& container) const = 0;
  // Builds the prompt, asks the backend once (blocking until its child ends), reads the
  // candidates and resolves them over a reader of its own on the container. No usable
  // candidate is an empty list; the failure's text is only logged.
  virtual tavo_core::Result<std::vector<ipc::SentenceProposal>, std::string> resolve(
      const zarvo_ai::AiBackend& backend, const std::filesystem::path& container, const OfferedActions& offered,
      const SentenceAsk& ask) const = 0;
};

// The suite-intent code for this application: the safe actions of Tavo and of the installed
// applications, and sentences resolved by zarvo_mcp::suite_intent.
std::shared_ptr<const SentenceIntents> suite_sentence_intents();

}  // namespace tavo_app::services
