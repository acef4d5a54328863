#pragma once
// The tavo:// links that other programs hand over (the window surfaces have sorted out
// "toggle"): "timer/start" and "timer/stop" from the AI coding tools' hooks, "timeentry" and
// "client/<id>" from the suite's search, "meeting" from the meetings application. Every
// parameter is checked before anything acts; a malformed link is logged and ignored. A link
// that starts a timer, or that adds or changes a time entry, is confirmed by the user first,
// one question at a time (the link-answer gate); an invoiced entry is never changed by a link.
//
// Threads: the pure functions on any thread. DeepLinks::handle_url on any thread but the GTK
// main thread (it reads the store); answers arrive on the dialog service's threads.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/orchestrator/alerts.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/calc/links.hpp"
#include "tavo_core/instant.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::state {
class AppState;
}

namespace tavo_app::orchestrator::deeplink {

inline constexpr std::string_view kLogTarget = "tavo_app::orchestrator::deeplink";

using TimerLink = tavo_core::calc::links::AgentTimerLink;

// A whole "tavo://timer/<action>" link: the action is the path without its leading "/" and
// must be exactly "start" or "stop" (a trailing "/" is refused); session trimmed, 1 to 160
// characters; for start the project trimmed, 1 to 200, and the note untrimmed, cut to 500,
// absent when empty.
std::optional<TimerLink> parse_timer_link(std::string_view text);

// The text split at white space and joined with one blank.
std::string collapse_whitespace(std::string_view text);

// A link time: the trimmed text as an RFC 3339 date-time with offset, else as decimal seconds
// since 1970 cut to whole milliseconds; none for an absent, empty or unreadable text.
std::optional<tavo_core::Instant> parse_link_time(const std::optional<std::string>& text);

// The title trimmed, its first 200 characters.
std::string meeting_title(std::string_view raw);

// One accepted meeting; its time entry is "<source>-<external id>".
struct MeetingImport {
  std::string source;
  std::string external_id;
  std::string title;
  tavo_core::Instant start;
  tavo_core::Instant end;
  std::string entry_id() const { return source + "-" + external_id; }
  friend bool operator==(const MeetingImport&, const MeetingImport&) = default;
};

// Why a meeting link is refused; text() is its log line.
enum class MeetingRefusal { missing_parameters, invalid_source, id_too_long, implausible_span };
std::string_view text(MeetingRefusal refusal);

// The checks of a meeting link in their order; `fallback_title` stands in for an absent or
// blank title.
tavo_core::Result<MeetingImport, MeetingRefusal> check_meeting_link(const tavo_core::calc::links::QueryMap& query,
                                                                     std::string_view fallback_title);

// The instant as local date and time in the user's time zone, as the state keeps it.
tavo_core::calc::calendar::LocalDateTime to_user_local_time(const state::AppState& state, tavo_core::Instant instant);

// The client id of a "client" link's path: after its first "/", without trailing "/", 1 to 64
// ASCII letters, digits, "-" and "_".
std::optional<std::string> client_link_id(std::string_view path);

// What the agent coordinator does for timer links; the coordinator serialises the calls on its
// own lock, resolves the project and logs its failures.
class AgentLinks {
 public:
  virtual ~AgentLinks() = default;
  virtual void start_session_timer(const std::string& session, const std::string& project,
                                   const std::optional<std::string>& note) = 0;
  // The session's stop, as its hook would report it.
  virtual void stop_session(const std::string& session) = 0;
};

// The task of an allowed "timer/start" link: the coordinator starts tracking the session on
// the project. Off the link's thread.
void start_session_from_link(const std::shared_ptr<AgentLinks>& coordinator, const TimerLink::Start& request);
// The task of a "timer/stop" link: the coordinator handles the session's stop. Off the link's
// thread.
void stop_session_from_link(const std::shared_ptr<AgentLinks>& coordinator, const std::string& session);

// The clearing after an entry highlight's time, run later by its link (the program's runs it
// 4 s later on the runtime's timer): when the highlight's moment has passed it goes and a
// snapshot without the data-changed flag is asked for; a newer highlight still ahead stays.
void run_highlight_expiry(const std::weak_ptr<const state::AppState>& state);

// What the links reach of subsystems built elsewhere.
struct DeepLinkDeps {
  // The agent coordinator while agent tracking runs, else null.
  std::function<std::shared_ptr<AgentLinks>(const state::AppState&)> coordinator;
  // The suite container folder when one is usable, else none.
  std::function<std::optional<std::filesystem::path>(const state::AppState&)> suite_container;
  // Whether the suite store in the container holds the meeting of the source.
  std::function<bool(std::string_view source, std::string_view external_id, const std::filesystem::path& container)>
      known_meeting;
  // Brings up the main window, at the route when there is one; the shell's error otherwise.
  std::function<tavo_core::Result<void, std::string>(const state::AppState&, std::optional<std::string> route)>
      open_main;
  // Runs a blocking task off the calling thread (the state's runtime's blocking pool).
  std::function<void(const state::AppState&, std::function<void()>)> spawn;
  // Runs the highlight's expiry (run_highlight_expiry) 4 s later (on the state's runtime's timer).
  std::function<void(const state::AppState&, std::function<void()>)> after_highlight;
};

// The known-meeting check on the suite store: the source is exactly "pelu" and the meetings
// application's projection holds the node "zarvo:pelu/meeting/<id>".
bool is_known_suite_meeting(std::string_view source, std::string_view external_id,
                            const std::filesystem::path& container);

// The dependencies of the running program; the coordinator is the agent tracking's handle when
// that serves links.
DeepLinkDeps program_deep_link_deps();

// The program's link handler (for the surfaces' deep-link path and the event sink): links
// arrive on the main thread, so each is handled on the ordered queue of the state's runtime,
// one after the other, with the state held weakly; a link that comes as the application ends
// (or to a state without a runtime) is not acted on.
using LinkHandler = std::function<void(const std::shared_ptr<state::AppState>&, const std::string& link)>;
LinkHandler program_link_handler();

class DeepLinks : public std::enable_shared_from_this<DeepLinks> {
 public:
  explicit DeepLinks(DeepLinkDeps deps) : deps_(std::move(deps)) {}

  // Dispatches one link by host; every outcome is logged.
  void handle_url(const state::AppState& state, std::string_view text);

  void handle_timer_link(const state::AppState& state, std::string_view text);
  void open_time_entry(const state::AppState& state, const std::string& entry_id);
  void open_client(const state::AppState& state, std::string_view path);
  void handle_meeting_link(const state::AppState& state, const tavo_core::calc::links::QueryMap& query);

  // The timer-start question's answer: opens the gate; on allow starts the session's timer.
  void run_confirmed_link(const state::AppState& state, TimerLink::Start request, alerts::QuestionChoice choice);
  // Writes the meeting's entry without a question.
  void import_meeting_now(const state::AppState& state, const MeetingImport& meeting);
  // Asks about the meeting under the link-answer gate.
  void confirm_meeting_import(const state::AppState& state, MeetingImport meeting, std::string message);
  // The meeting question's answer: opens the gate; on allow writes the entry.
  void import_meeting(const state::AppState& state, const MeetingImport& meeting, alerts::QuestionChoice choice);

  // Whether a link question waits for its answer.
  bool gate_set() const;
  // Opens the link-answer gate again.
  void clear_gate();

 private:
  // Sets the gate; false (and the warning) when another question waits.
  bool take_gate(std::string_view what);

  DeepLinkDeps deps_;
  mutable std::mutex gate_mutex_;
  bool gate_ = false;
};

// The timer-start link's answer, carried on by the link handler; a state already gone only
// opens the link-answer gate again.
void on_timer_link_answer(DeepLinks& links, const std::shared_ptr<const state::AppState>& state,
                          TimerLink::Start request, alerts::QuestionChoice choice);

// The meeting link's answer, carried on by the link handler's import; a state already gone only
// opens the link-answer gate again.
void on_meeting_link_answer(DeepLinks& links, const std::shared_ptr<const state::AppState>& state,
                            const MeetingImport& meeting, alerts::QuestionChoice choice);

}  // namespace tavo_app::orchestrator::deeplink
