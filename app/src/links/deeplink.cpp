#include "tavo_app/links/deeplink.hpp"

#include "tavo_app/alerts/answers.hpp"
#include "tavo_app/orchestrator/webhooks.hpp"
#include "tavo_app/services/services.hpp"
#include "tavo_app/state/app_state.hpp"
#include "tavo_app/state/windows_part.hpp"
#include "tavo_core/calc/calendar.hpp"
#include "tavo_core/locale.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "tavo_reports/locale_fmt.hpp"
#include "tavo_storage/deep_link_text.hpp"
#include "tavo_storage/store.hpp"

namespace tavo_app::orchestrator::deeplink {

namespace {

namespace links = tavo_core::calc::links;
namespace calendar = tavo_core::calc::calendar;
using alerts::QuestionChoice;

constexpr std::uint32_t kHighlightSeconds = 3;

void ask(const state::AppState& state, std::string_view title_key, std::string message, alerts::QuestionAnswer answer) {
  state.host().alerts->ask_question(state, state.translate_with_args(title_key), std::move(message),
                                    state.translate_with_args("menu.deepLink.confirm.allow"),
                                    state.translate_with_args("menu.deepLink.confirm.decline"), std::move(answer));
}

// The start as date and time; the end as time alone on the same local day, else as date and
// time.
std::pair<std::string, std::string> format_link_time_range(const calendar::LocalDateTime& start,
                                                           const calendar::LocalDateTime& end,
                                                           const tavo_core::locale::Locale& locale) {
  namespace fmt = tavo_reports::locale_fmt;
  std::string start_text = fmt::format_date(start, locale);
  std::string end_text = end.date == start.date
                             ? fmt::format_time(fmt::resolve_locale(locale.tag), end, locale.uses_24_hour_clock)
                             : fmt::format_date(end, locale);
  return {std::move(start_text), std::move(end_text)};
}

}  // namespace

calendar::LocalDateTime to_user_local_time(const state::AppState& state, tavo_core::Instant instant) {
  return calendar::to_local(state.services().calendar->read(), instant);
}

void start_session_from_link(const std::shared_ptr<AgentLinks>& coordinator, const TimerLink::Start& request) {
  coordinator->start_session_timer(request.session, request.project, request.note);
}

void stop_session_from_link(const std::shared_ptr<AgentLinks>& coordinator, const std::string& session) {
  coordinator->stop_session(session);
}

void run_highlight_expiry(const std::weak_ptr<const state::AppState>& state) {
  auto st = state.lock();
  if (!st) return;
  {
    auto inner = st->lock_windows();
    // A newer highlight stays until its own thread removes it.
    if (!inner->highlight || inner->highlight->until > st->clock().utc_now()) return;
    inner->highlight.reset();
  }
  st->request_snapshot(false);
}

bool DeepLinks::gate_set() const {
  std::lock_guard lock(gate_mutex_);
  return gate_;
}

bool DeepLinks::take_gate(std::string_view what) {
  std::lock_guard lock(gate_mutex_);
  if (gate_) {
    tavo_core::log::warn(kLogTarget, "tavo://{} dropped: another link still waits for its answer", what);
    return false;
  }
  gate_ = true;
  return true;
}

void DeepLinks::clear_gate() {
  std::lock_guard lock(gate_mutex_);
  gate_ = false;
}

void DeepLinks::handle_url(const state::AppState& state, std::string_view text) {
  auto parts = links::parse_url_parts(text);
  if (!parts) {
    tavo_core::log::warn(kLogTarget, "tavo:// link not parseable");
    return;
  }
  if (tavo_core::unicode::ascii_lower(parts->scheme) != "tavo") return;
  if (parts->host == "timer") {
    handle_timer_link(state, text);
  } else if (parts->host == "client") {
    open_client(state, parts->path);
  } else if (parts->host == "meeting") {
    handle_meeting_link(state, links::query_map(*parts));
  } else if (parts->host == "timeentry") {
    const auto query = links::query_map(*parts);
    std::optional<std::string_view> id;
    if (auto it = query.find("id"); it != query.end()) id = tavo_core::unicode::trim(it->second);
    if (auto valid = tavo_storage::short_text_or_none(id)) {
      open_time_entry(state, std::string(*valid));
    } else {
      tavo_core::log::warn(kLogTarget, "tavo://timeentry without a valid id");
    }
  } else {
    tavo_core::log::warn(kLogTarget, "unknown tavo:// host ignored");
  }
}

void DeepLinks::handle_timer_link(const state::AppState& state, std::string_view text) {
  auto link = parse_timer_link(text);
  if (!link) {
    tavo_core::log::error(kLogTarget, "tavo://timer: invalid deep link");
    return;
  }
  auto coordinator = deps_.coordinator ? deps_.coordinator(state) : nullptr;
  if (!coordinator) {
    tavo_core::log::warn(kLogTarget, "tavo://timer ignored: agent tracking is not running");
    return;
  }
  if (auto* stop = std::get_if<TimerLink::Stop>(&link->action)) {
    deps_.spawn(state, [coordinator, session = stop->session] { stop_session_from_link(coordinator, session); });
    return;
  }
  auto start = std::get<TimerLink::Start>(std::move(link->action));
  std::string message = state.translate_with_args("menu.deepLink.confirm.timer.message", {collapse_whitespace(start.project)});
  if (!take_gate("timer/start")) return;
  ask(state, "menu.deepLink.confirm.timer.title", std::move(message),
      [self = shared_from_this(), weak = state.weak_from_this(), start](QuestionChoice choice) {
        on_timer_link_answer(*self, weak.lock(), start, choice);
      });
}

void DeepLinks::run_confirmed_link(const state::AppState& state, TimerLink::Start request, QuestionChoice choice) {
  clear_gate();
  if (choice != QuestionChoice::allow) {
    tavo_core::log::info(kLogTarget, "tavo://{} declined: nothing written", "timer/start");
    return;
  }
  // Tracking may have ended while the question waited.
  auto coordinator = deps_.coordinator ? deps_.coordinator(state) : nullptr;
  if (!coordinator) {
    tavo_core::log::warn(kLogTarget, "tavo://timer ignored: agent tracking is not running");
    return;
  }
  deps_.spawn(state, [coordinator, request = std::move(request)] { start_session_from_link(coordinator, request); });
}

void DeepLinks::open_time_entry(const state::AppState& state, const std::string& entry_id) {
  auto read = state.store().get_entry(entry_id);
  if (!read || !*read) {
    tavo_core::log::info(kLogTarget, "tavo://timeentry: entry not found");
    return;
  }
  const auto& entry = **read;
  ipc::EntryHighlight highlight;
  highlight.entry_id = entry.id;
  highlight.project_id = entry.project_id;
  if (entry.client_id) {
    highlight.client_id = entry.client_id;
  } else if (entry.project_id) {
    if (auto project = state.store().get_project(*entry.project_id); project && *project && !(*project)->client_id.empty())
      highlight.client_id = (*project)->client_id;
  }
  const auto now = state.clock().utc_now();
  highlight.until = now.plus_seconds(kHighlightSeconds).value_or(now);
  state.lock_windows()->highlight = highlight;
  state.request_snapshot(false);
  deps_.after_highlight(state, [weak = state.weak_from_this()] { run_highlight_expiry(weak); });
}

void DeepLinks::open_client(const state::AppState& state, std::string_view path) {
  auto id = client_link_id(path);
  if (!id) {
    tavo_core::log::warn(kLogTarget, "tavo://client without a valid id");
    return;
  }
  std::optional<std::string> route;
  const auto clients = state.store().list_clients();
  const tavo_core::Client* found = nullptr;
  if (clients) {
    const std::string wanted = tavo_core::unicode::ascii_lower(*id);
    for (const auto& c : *clients) {
      const std::string& key = c.zg_org_id ? *c.zg_org_id : c.id;
      if (tavo_core::unicode::ascii_lower(key) == wanted) {
        found = &c;
        break;
      }
    }
  }
  if (found) {
    std::string candidate = "client-" + found->id;
    if (client_link_id("/" + candidate) == candidate) route = std::move(candidate);
  } else {
    tavo_core::log::info(kLogTarget, "tavo://client: client not found");
  }
  if (auto opened = deps_.open_main(state, std::move(route)); !opened)
    tavo_core::log::error(kLogTarget, "tavo://client: opening the main window failed: {}", opened.error());
}

void DeepLinks::handle_meeting_link(const state::AppState& state, const links::QueryMap& query) {
  auto checked = check_meeting_link(query, state.translate_with_args("menu.deepLink.meetingFallbackTitle"));
  if (!checked) {
    tavo_core::log::error(kLogTarget, "{}", text(checked.error()));
    return;
  }
  MeetingImport meeting = std::move(*checked);
  const auto locale = tavo_core::locale::Locale::with_language(state.services().locale, state.ui_language());
  auto [start_text, end_text] = format_link_time_range(to_user_local_time(state, meeting.start),
                                                       to_user_local_time(state, meeting.end), locale);
  std::string message = state.translate_with_args("menu.deepLink.confirm.meeting.message",
                                                  {collapse_whitespace(meeting.title), start_text, end_text});

  // A link that would change an entry already there asks like one that adds it, and never
  // touches an invoiced entry: any page or program can open such a link.
  auto existing = state.store().get_entry(meeting.entry_id());
  if (!existing) {
    tavo_core::log::error(kLogTarget, "tavo://meeting import failed: {}", existing.error().message());
    return;
  }
  if (*existing && tavo_core::is_invoiced(**existing)) {
    tavo_core::log::error(kLogTarget, "tavo://meeting ignored: the entry is invoiced");
    return;
  }
  const auto container = deps_.suite_container(state);
  if (!*existing && container && deps_.known_meeting(meeting.source, meeting.external_id, *container)) {
    import_meeting_now(state, meeting);
    return;
  }
  confirm_meeting_import(state, std::move(meeting), std::move(message));
}

void DeepLinks::confirm_meeting_import(const state::AppState& state, MeetingImport meeting, std::string message) {
  if (!take_gate("meeting")) return;
  ask(state, "menu.deepLink.confirm.meeting.title", std::move(message),
      [self = shared_from_this(), weak = state.weak_from_this(), meeting = std::move(meeting)](QuestionChoice choice) {
        on_meeting_link_answer(*self, weak.lock(), meeting, choice);
      });
}

void DeepLinks::import_meeting(const state::AppState& state, const MeetingImport& meeting, QuestionChoice choice) {
  clear_gate();
  if (choice != QuestionChoice::allow) {
    tavo_core::log::info(kLogTarget, "tavo://{} declined: nothing written", "meeting");
    return;
  }
  // The entry may have been invoiced while the question waited.
  if (auto existing = state.store().get_entry(meeting.entry_id());
      existing && *existing && tavo_core::is_invoiced(**existing)) {
    tavo_core::log::error(kLogTarget, "tavo://meeting ignored: the entry is invoiced");
    return;
  }
  import_meeting_now(state, meeting);
}

void DeepLinks::import_meeting_now(const state::AppState& state, const MeetingImport& meeting) {
  const auto now = state.clock().utc_now();
  auto written = state.store().upsert_entry(meeting.entry_id(), meeting.title, meeting.start, meeting.end, now);
  if (!written) {
    tavo_core::log::error(kLogTarget, "tavo://meeting import failed: {}", written.error().message());
    return;
  }
  dispatch_webhooks(state, written->changes);
  tavo_core::log::info(kLogTarget, "tavo://meeting imported (created: {})", written->created);
  state.request_snapshot(true);
}

void on_timer_link_answer(DeepLinks& links, const std::shared_ptr<const state::AppState>& state,
                          TimerLink::Start request, alerts::QuestionChoice choice) {
  if (!state) {
    links.clear_gate();
    return;
  }
  links.run_confirmed_link(*state, std::move(request), choice);
}

void on_meeting_link_answer(DeepLinks& links, const std::shared_ptr<const state::AppState>& state,
                            const MeetingImport& meeting, alerts::QuestionChoice choice) {
  if (!state) {
    links.clear_gate();
    return;
  }
  links.import_meeting(*state, meeting, choice);
}

}  // namespace tavo_app::orchestrator::deeplink
