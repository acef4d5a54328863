#pragma once
// Running the suite actions addressed to this application ("tavo.quickTrack",
// "tavo.startTimer", "tavo.stopTimer", "tavo.addTimeEntry", "tavo.createProject",
// "tavo.editTimeEntry"): the parameters read leniently (only times strictly), projects and
// clients resolved by name, the handler called, and the answer written as compact JSON with
// sorted keys and a German "dialog" sentence. Also the label and summary of the consent
// question, and the application's action worker over the suite queue.
//
// Threads: run_action on its caller's (the worker's thread, or a command's); it keeps no
// state. The worker handle: start and stop on the service start and the shutdown.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"
#include "tavo_zarvo/worker/handler.hpp"

namespace zarvo_graph::action_worker {
class ActionWorker;
}

namespace tavo_zarvo::worker {

// The failure of one action; message() is the text the requester reads.
struct ActionError {
  struct UnknownAction {
    std::string action_id;
  };
  struct InvalidDate {
    std::string key;
  };
  struct AmbiguousProject {
    std::string name;
    std::vector<std::string> matches;
  };
  struct UnknownProject {
    std::string name;
    std::vector<std::string> candidates;
  };
  struct UnknownClient {
    std::string name;
    std::vector<std::string> clients;
  };
  struct TimerRunning {
    std::vector<std::string> running;
  };
  std::variant<UnknownAction, InvalidDate, AmbiguousProject, UnknownProject, UnknownClient, TimerRunning,
               SuiteActionError>
      error;
  std::string message() const;
};

// The first 30 names joined with ", ", then ", … (+N more)" for the rest.
std::string format_name_list(const std::vector<std::string>& names);

// "YYYY-MM-DDTHH:MM:SSZ" or "YYYY-MM-DDTHH:MM:SS+HH:MM" (or "-"), whole seconds, offset below a
// day; the instant in UTC. Anything else is none.
std::optional<tavo_core::Instant> parse_action_time(std::string_view text);

// Runs one action with the parameters' JSON text; the answer's JSON text.
tavo_core::Result<std::string, ActionError> run_action(const SuiteActionHandler& handler, std::string_view action_id,
                                                       std::string_view params_json);

struct ActionDescription {
  std::string label;
  std::string summary;
};
// The German label for the language "de", the English one otherwise, the id itself for another
// application's action; the summary of the parameters.
ActionDescription describe_action(std::string_view action_id, std::string_view params_json, std::string_view language);

// The application's action worker: the suite queue's worker for this application, running
// each claimed action through run_action on the handler. Any thread.
class ActionWorkerHandle {
 public:
  ActionWorkerHandle(std::shared_ptr<zarvo_graph::action_worker::ActionWorker> worker,
                     std::shared_ptr<const SuiteActionHandler> handler);
  zarvo_graph::action_worker::ActionWorker& worker() const { return *worker_; }
  const std::shared_ptr<const SuiteActionHandler>& handler() const { return handler_; }

  // Subscribes the worker to the change bus and runs the queued actions once, on the calling
  // thread; nothing once stop() was called, so a start that comes late cannot outlive the
  // shutdown.
  void subscribe();
  // Ends the subscription, waiting for a start or an action under way.
  void stop();

 private:
  std::shared_ptr<zarvo_graph::action_worker::ActionWorker> worker_;
  std::shared_ptr<const SuiteActionHandler> handler_;
  std::mutex lifecycle_mutex_;
  bool stopped_ = false;
};

// Touches no file and starts nothing; the worker runs once its start() subscribes it.
std::shared_ptr<ActionWorkerHandle> start(const std::filesystem::path& container,
                                          std::shared_ptr<const SuiteActionHandler> handler);

}  // namespace tavo_zarvo::worker
