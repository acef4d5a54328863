#include "tavo_zarvo/worker/worker.hpp"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "tavo_core/calc/name_match.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/suite_action.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/action_registry/descriptor.hpp"
#include "zarvo_graph/action_registry/tavo_actions.hpp"
#include "zarvo_graph/action_worker.hpp"
#include "zarvo_graph/describe_params.hpp"

namespace tavo_zarvo::worker {

namespace {

using Tree = tavo_core::json_reader::Tree;
using tavo_core::err;

constexpr std::size_t kListedNames = 30;
constexpr std::string_view kAnotherTimer = "ein anderer Timer";

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

std::string names_or(const std::vector<std::string>& names, std::string_view none) {
  return names.empty() ? std::string(none) : format_name_list(names);
}

// The parameter object; anything that is not a JSON object reads as one without keys.
Tree params_object(std::string_view text) {
  auto tree = tavo_core::json_reader::read(text);
  if (!tree || !tree->is_object()) return Tree::object();
  return std::move(tree).value();
}

const Tree* member(const Tree& params, std::string_view key) {
  const auto found = params.find(std::string(key));
  return found == params.end() ? nullptr : &*found;
}

std::string text_or_empty(const Tree& params, std::string_view key) {
  const Tree* value = member(params, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::string> optional_text(const Tree& params, std::string_view key) {
  const Tree* value = member(params, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

tavo_core::Result<tavo_core::Instant, ActionError> required_time(const Tree& params, std::string_view key) {
  const Tree* value = member(params, key);
  if (value && value->is_string()) {
    if (auto time = parse_action_time(value->get_ref<const std::string&>())) return *time;
  }
  return err(ActionError{ActionError::InvalidDate{std::string(key)}});
}

tavo_core::Result<std::optional<tavo_core::Instant>, ActionError> optional_time(const Tree& params,
                                                                              std::string_view key) {
  const Tree* value = member(params, key);
  if (!value || !value->is_string()) return std::optional<tavo_core::Instant>();
  if (auto time = parse_action_time(value->get_ref<const std::string&>())) return std::optional(*time);
  return err(ActionError{ActionError::InvalidDate{std::string(key)}});
}

// A boolean, or a number equal to 0 or 1 in any numeric form.
std::optional<bool> optional_flag(const Tree& params, std::string_view key) {
  const Tree* value = member(params, key);
  if (!value) return std::nullopt;
  if (value->is_boolean()) return value->get<bool>();
  if (!value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (number == 0.0) return false;
  if (number == 1.0) return true;
  return std::nullopt;
}

std::optional<double> optional_number(const Tree& params, std::string_view key) {
  const Tree* value = member(params, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::string answer_text(const Tree& answer) { return tavo_core::json_writer::to_text(answer, {.sort_keys = true}); }

tavo_core::Err<ActionError> handler_failure(SuiteActionError error) { return err(ActionError{std::move(error)}); }

using ActionResult = tavo_core::Result<std::string, ActionError>;

ActionResult stop_timer_action(const SuiteActionHandler& handler, const Tree& params) {
  if (auto stopped = handler.stop_timer(text_or_empty(params, "entryId")); !stopped)
    return handler_failure(stopped.error());
  return answer_text({{"dialog", "Timer gestoppt."}});
}

ActionResult start_timer_action(const SuiteActionHandler& handler, const Tree& params) {
  auto started = handler.start_timer(text_or_empty(params, "projectId"), text_or_empty(params, "description"));
  if (!started) return handler_failure(started.error());
  return answer_text({{"dialog", "Timer gestartet."}, {"entryId", *started}});
}

using tavo_core::calc::name_match::Candidate;
using tavo_core::calc::name_match::ProjectMatch;

tavo_core::Result<Candidate, ActionError> choose_project(const Tree& params, const std::string& project_name,
                                                         const std::vector<Candidate>& candidates) {
  if (const auto id = optional_text(params, "projectId")) {
    const std::string_view wanted = tavo_core::unicode::trim(*id);
    if (!wanted.empty()) {
      const std::string lower = tavo_core::unicode::ascii_lower(wanted);
      for (const auto& candidate : candidates) {
        if (tavo_core::unicode::ascii_lower(candidate.id) == lower) return candidate;
      }
      return handler_failure(SuiteActionError(SuiteActionError::Kind::ProjectNotFound));
    }
  }
  auto match = tavo_core::calc::name_match::resolve_project_by_name(project_name, candidates);
  return std::visit(
      Overloaded{
          [](ProjectMatch::Found& found) -> tavo_core::Result<Candidate, ActionError> {
            return Candidate{std::move(found.id), std::move(found.name)};
          },
          [&](ProjectMatch::Ambiguous& ambiguous) -> tavo_core::Result<Candidate, ActionError> {
            return err(ActionError{ActionError::AmbiguousProject{project_name, std::move(ambiguous.names)}});
          },
          [&](ProjectMatch::NotFound& missing) -> tavo_core::Result<Candidate, ActionError> {
            return err(ActionError{ActionError::UnknownProject{project_name, std::move(missing.names)}});
          },
      },
      match.result);
}

ActionResult quick_track_action(const SuiteActionHandler& handler, const Tree& params) {
  const std::string project_name = text_or_empty(params, "projectName");
  auto projects = handler.list_active_projects();
  if (!projects) return handler_failure(projects.error());
  std::vector<Candidate> candidates;
  for (const auto& project : *projects) {
    if (!project.id.empty()) candidates.push_back({project.id, project.name.value_or("")});
  }
  auto chosen = choose_project(params, project_name, candidates);
  if (!chosen) return err(std::move(chosen).error());

  auto running = handler.running_timer_project_names();
  if (!running) return handler_failure(running.error());
  std::vector<std::string> running_names;
  for (const auto& name : *running) {
    if (name) running_names.push_back(*name);
  }
  const auto mode = optional_text(params, "mode");
  const auto start_mode =
      tavo_core::start_mode_for_action(!running->empty(), mode ? std::optional<std::string_view>(*mode) : std::nullopt);
  if (start_mode == tavo_core::ActionStartMode::Undecided) {
    if (!mode || tavo_core::unicode::ascii_lower(tavo_core::unicode::trim(*mode)) != "ask")
      return err(ActionError{ActionError::TimerRunning{std::move(running_names)}});
    if (auto opened = handler.open_panel(); !opened) return handler_failure(opened.error());
    Tree answer = {
        {"asking", true},
        {"dialog", fmt::format("Es läuft schon ein Timer ({}). Entscheide in Tavo, ob du wechselst oder parallel startest.",
                               names_or(running_names, kAnotherTimer))},
        {"project", chosen->name},
        {"reason", "timerRunning"},
        {"running", running_names.empty() ? Tree(nullptr) : Tree(format_name_list(running_names))},
    };
    return answer_text(answer);
  }
  const bool parallel = start_mode == tavo_core::ActionStartMode::Parallel;
  const std::string description = text_or_empty(params, "description");
  auto started = parallel ? handler.start_parallel_timer(chosen->id, description)
                          : handler.start_timer(chosen->id, description);
  if (!started) return handler_failure(started.error());
  const std::string dialog = parallel ? fmt::format("Zusätzlicher Timer für {} gestartet.", chosen->name)
                                      : fmt::format("Timer für {} gestartet.", chosen->name);
  return answer_text({{"dialog", dialog}, {"entryId", *started}, {"project", chosen->name}});
}

ActionResult add_entry_action(const SuiteActionHandler& handler, const Tree& params) {
  ActionNewEntry entry;
  entry.project_id = text_or_empty(params, "projectId");
  entry.description = text_or_empty(params, "description");
  auto start = required_time(params, "start");
  if (!start) return err(std::move(start).error());
  auto end = required_time(params, "end");
  if (!end) return err(std::move(end).error());
  entry.start = *start;
  entry.end = *end;
  entry.notes = optional_text(params, "notes");
  entry.billable = optional_flag(params, "billable");
  auto added = handler.add_entry(entry);
  if (!added) return handler_failure(added.error());
  return answer_text({{"dialog", "Eintrag angelegt."}, {"entryId", *added}});
}

ActionResult create_project_action(const SuiteActionHandler& handler, const Tree& params) {
  const std::string client_name(tavo_core::unicode::trim(text_or_empty(params, "clientName")));
  auto clients = handler.list_active_clients();
  if (!clients) return handler_failure(clients.error());
  const std::string wanted = tavo_core::unicode::to_lower(client_name);
  const tavo_core::Client* chosen = nullptr;
  for (const auto& client : *clients) {
    if (tavo_core::unicode::to_lower(client.name.value_or("")) == wanted) {
      chosen = &client;
      break;
    }
  }
  if (!chosen || chosen->id.empty()) {
    std::vector<std::string> names;
    for (const auto& client : *clients) {
      if (client.name && !client.name->empty()) names.push_back(*client.name);
    }
    return err(ActionError{ActionError::UnknownClient{client_name, std::move(names)}});
  }
  ActionNewProject project;
  project.name = text_or_empty(params, "name");
  project.description = optional_text(params, "description");
  project.hourly_rate = optional_number(params, "hourlyRate");
  project.client_id = chosen->id;
  auto created = handler.create_project(project);
  if (!created) return handler_failure(created.error());
  return answer_text({{"dialog", "Projekt angelegt."}, {"projectId", *created}});
}

ActionResult edit_entry_action(const SuiteActionHandler& handler, const Tree& params) {
  ActionEntryEdit edit;
  edit.entry_id = text_or_empty(params, "entryId");
  edit.description = optional_text(params, "description");
  auto start = optional_time(params, "start");
  if (!start) return err(std::move(start).error());
  auto end = optional_time(params, "end");
  if (!end) return err(std::move(end).error());
  edit.start = *start;
  edit.end = *end;
  edit.project_id = optional_text(params, "projectId");
  edit.notes = optional_text(params, "notes");
  edit.billable = optional_flag(params, "billable");
  auto edited = handler.edit_entry(edit);
  if (!edited) return handler_failure(edited.error());
  return answer_text({{"dialog", "Eintrag aktualisiert."}, {"entryId", *edited}});
}

struct ActionRow {
  std::string_view id;
  ActionResult (*run)(const SuiteActionHandler&, const Tree&);
};

constexpr std::array<ActionRow, 6> kActions = {{
    {"tavo.quickTrack", quick_track_action},
    {"tavo.startTimer", start_timer_action},
    {"tavo.stopTimer", stop_timer_action},
    {"tavo.addTimeEntry", add_entry_action},
    {"tavo.createProject", create_project_action},
    {"tavo.editTimeEntry", edit_entry_action},
}};

// Two decimal digits at `at`, or none.
std::optional<unsigned> two_digits(std::string_view text, std::size_t at) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
  return static_cast<unsigned>((a - '0') * 10 + (b - '0'));
}

}  // namespace

std::string SuiteActionError::message() const {
  switch (kind_) {
    case Kind::ProjectNotFound: return std::string(kProjectNotFound);
    case Kind::EntryNotFound: return std::string(kEntryNotFound);
    case Kind::EntryNotRunning: return std::string(kEntryNotRunning);
    case Kind::EntryInvoiced: return std::string(kEntryInvoiced);
    case Kind::Failed: break;
  }
  return text_;
}

std::string ActionError::message() const {
  return std::visit(
      Overloaded{
          [](const UnknownAction& e) { return fmt::format("unknown action: {}", e.action_id); },
          [](const InvalidDate& e) { return fmt::format("invalid ISO-8601 date for '{}'", e.key); },
          [](const AmbiguousProject& e) {
            return fmt::format(
                "ambiguous project '{}' — matches {}. Use a more specific name, or pass the project's id "
                "(list_projects) as projectId to tavo.quickTrack.",
                e.name, format_name_list(e.matches));
          },
          [](const UnknownProject& e) {
            return fmt::format("unknown project '{}'. Available projects: {}.", e.name, names_or(e.candidates, "(none)"));
          },
          [](const UnknownClient& e) {
            return fmt::format("unknown client '{}'. Available clients: {}.", e.name, names_or(e.clients, "(none)"));
          },
          [](const TimerRunning& e) {
            return fmt::format(
                "Es läuft bereits ein Timer ({}). Nochmal aufrufen mit mode=\"replace\" (laufenden ersetzen) oder "
                "mode=\"parallel\" (zusätzlich starten).",
                names_or(e.running, kAnotherTimer));
          },
          [](const SuiteActionError& e) { return e.message(); },
      },
      error);
}

std::string format_name_list(const std::vector<std::string>& names) {
  std::string out;
  const std::size_t shown = std::min(names.size(), kListedNames);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  if (names.size() > kListedNames) out += fmt::format(", … (+{} more)", names.size() - kListedNames);
  return out;
}

std::optional<tavo_core::Instant> parse_action_time(std::string_view text) {
  if (text.size() != 20 && text.size() != 25) return std::nullopt;
  // YYYY-MM-DDTHH:MM:SS
  for (std::size_t i : {0u, 1u, 2u, 3u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
  const auto month = two_digits(text, 5);
  const auto day = two_digits(text, 8);
  const auto hour = two_digits(text, 11);
  const auto minute = two_digits(text, 14);
  const auto second = two_digits(text, 17);
  if (!month || !day || !hour || !minute || !second) return std::nullopt;
  const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  const auto local = tavo_core::Instant::from_civil(year, *month, *day, *hour, *minute, *second);
  if (!local) return std::nullopt;
  if (text.size() == 20) {
    if (text[19] != 'Z') return std::nullopt;
    return local;
  }
  const char sign = text[19];
  if ((sign != '+' && sign != '-') || text[22] != ':') return std::nullopt;
  const auto offset_hours = two_digits(text, 20);
  const auto offset_minutes = two_digits(text, 23);
  if (!offset_hours || !offset_minutes) return std::nullopt;
  const std::int64_t offset = static_cast<std::int64_t>(*offset_hours) * 3600 + *offset_minutes * 60;
  if (offset > 86399) return std::nullopt;
  // The local time is the offset east of UTC.
  return local->plus_seconds(sign == '+' ? -offset : offset);
}

tavo_core::Result<std::string, ActionError> run_action(const SuiteActionHandler& handler, std::string_view action_id,
                                                       std::string_view params_json) {
  const Tree params = params_object(params_json);
  for (const auto& row : kActions) {
    if (row.id == action_id) return row.run(handler, params);
  }
  return err(ActionError{ActionError::UnknownAction{std::string(action_id)}});
}

ActionDescription describe_action(std::string_view action_id, std::string_view params_json, std::string_view language) {
  ActionDescription description{std::string(action_id), zarvo_graph::describe_params(params_json)};
  for (const auto& registration : zarvo_graph::action_registry::tavo_action_registrations(tavo_core::Instant())) {
    if (registration.action_id != action_id) continue;
    const auto descriptor = zarvo_graph::action_registry::parse_action_descriptor(registration.dispatch_json);
    const auto& label = language == "de" ? descriptor.title_de : descriptor.title_en;
    if (label) description.label = *label;
  }
  return description;
}

ActionWorkerHandle::ActionWorkerHandle(std::shared_ptr<zarvo_graph::action_worker::ActionWorker> worker,
                                       std::shared_ptr<const SuiteActionHandler> handler)
    : worker_(std::move(worker)), handler_(std::move(handler)) {}

void ActionWorkerHandle::subscribe() {
  std::lock_guard lock(lifecycle_mutex_);
  if (!stopped_) worker_->start();
}

void ActionWorkerHandle::stop() {
  std::lock_guard lock(lifecycle_mutex_);
  stopped_ = true;
  worker_->stop();
}

std::shared_ptr<ActionWorkerHandle> start(const std::filesystem::path& container,
                                          std::shared_ptr<const SuiteActionHandler> handler) {
  auto run = [handler](const std::string& action_id,
                       const std::string& params) -> tavo_core::Result<std::string, std::string> {
    auto answer = run_action(*handler, action_id, params);
    if (!answer) return err(answer.error().message());
    return std::move(answer).value();
  };
  auto worker = zarvo_graph::action_worker::ActionWorker::create(container, zarvo_graph::SuiteApp::Tavo, std::move(run));
  return std::make_shared<ActionWorkerHandle>(std::move(worker), std::move(handler));
}

}  // namespace tavo_zarvo::worker
