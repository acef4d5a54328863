// The alert channel over a recording shell: the queue and its delivery to the panel page,
// native dialogs and their answers, the recovery prompts, toasts, and the drop log at shutdown.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

#include "state_fixture.hpp"
#include "tavo_app/alerts/channel.hpp"
#include "tavo_core/log.hpp"

namespace tavo_app::testing {
namespace {

using namespace std::chrono_literals;
namespace alerts = orchestrator::alerts;
using alerts::AlertChannel;
using alerts::QuestionChoice;
using alerts::WebviewAlert;
using tavo_core::log::Level;
using tavo_shell::dialog::DialogAnswer;
using tavo_shell::dialog::MessageDialog;
using tavo_shell::dialog::MessageKind;
using Kind = DialogAnswer::Kind;

constexpr std::string_view kTarget = "tavo_app::orchestrator::alerts";

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class RecordingShell final : public alerts::AlertShell {
 public:
  struct Shown {
    MessageDialog dialog;
    std::function<void(DialogAnswer)> on_close;
  };

  bool surfaces_exist() const override { return surfaces; }
  bool panel_page_ready() const override { return ready; }
  void dispatch_panel(const surface::PanelEvent& event) override {
    std::lock_guard lock(mutex);
    panel_events.push_back(event);
  }
  tavo_core::Result<void, std::string> emit_to_panel(std::string_view event, std::string payload) override {
    std::lock_guard lock(mutex);
    if (fail_next_emit) {
      fail_next_emit = false;
      return tavo_core::err(std::string("panel gone"));
    }
    emitted.emplace_back(std::string(event), std::move(payload));
    return tavo_core::ok;
  }
  void show_dialog(MessageDialog dialog, std::function<void(DialogAnswer)> on_close) override {
    std::lock_guard lock(mutex);
    dialogs.push_back({std::move(dialog), std::move(on_close)});
  }

  std::vector<std::pair<std::string, std::string>> sent() {
    std::lock_guard lock(mutex);
    return emitted;
  }
  std::vector<std::int32_t> modal_amounts() {
    std::lock_guard lock(mutex);
    std::vector<std::int32_t> out;
    for (const auto& e : panel_events)
      if (e.kind == surface::PanelEvent::Kind::Modal) out.push_back(e.amount);
    return out;
  }
  std::size_t ensure_count() {
    std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(panel_events.begin(), panel_events.end(), [](const auto& e) {
      return e.kind == surface::PanelEvent::Kind::Ensure;
    }));
  }
  // Answers the oldest open dialog as the user would.
  void answer(DialogAnswer answer) {
    std::function<void(DialogAnswer)> close;
    {
      std::lock_guard lock(mutex);
      ASSERT_FALSE(dialogs.empty());
      close = std::move(dialogs.front().on_close);
      dialogs.pop_front();
    }
    close(std::move(answer));
  }
  MessageDialog front_dialog() {
    std::lock_guard lock(mutex);
    return dialogs.front().dialog;
  }
  std::size_t open_dialogs() {
    std::lock_guard lock(mutex);
    return dialogs.size();
  }

  std::atomic<bool> surfaces = true;
  std::atomic<bool> ready = false;
  std::mutex mutex;
  bool fail_next_emit = false;
  std::vector<surface::PanelEvent> panel_events;
  std::vector<std::pair<std::string, std::string>> emitted;
  std::deque<Shown> dialogs;
};

class AlertChannelTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    alerts::ChannelOptions options;
    options.delivery_wait = 150ms;
    options.webview = [this] { return webview.load(); };
    options.shell = [this](const state::AppState&) { return shell; };
    channel = AlertChannel::create(std::move(options));
    // The channel as the state's own, so that answers reach the real recovery resolution.
    state::Host host{app, snapshots, channel, clock};
    state = nullptr;
    auto loaded = state::AppState::load(host, paths, {});
    ASSERT_TRUE(loaded) << loaded.error();
    state = *loaded;
  }
  void TearDown() override { channel->shut_down(); }

  // The page reports ready, as its `panel_ready` command does.
  void page_ready() {
    shell->ready = true;
    channel->panel_page_ready();
  }

  static WebviewAlert alert(std::string title, std::optional<std::string> prompt = std::nullopt) {
    return WebviewAlert{std::move(title), "m", {}, std::move(prompt), ipc::AlertKind::info};
  }
  std::vector<std::string> sent_titles() {
    std::vector<std::string> out;
    for (const auto& [event, payload] : shell->sent()) {
      EXPECT_EQ(event, "tavo://alert");
      out.push_back(nlohmann::json::parse(payload).at("titleKey").get<std::string>());
    }
    return out;
  }

  std::atomic<bool> webview = false;
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  std::shared_ptr<AlertChannel> channel;
};

TEST(AlertPresentation, OnlyTheExactWordWebviewSelectsThePanelPage) {
  struct Case {
    const char* value;
    bool webview;
  };
  const Case cases[] = {{"webview", true},   {nullptr, false},   {"", false},        {"Webview", false},
                        {"WEBVIEW", false},  {" webview", false}, {"webview ", false}, {"native", false}};
  for (const auto& c : cases)
    EXPECT_EQ(alerts::webview_presentation(c.value), c.webview) << (c.value ? c.value : "(unset)");
}

TEST(AlertPayloads, CarryTheirKeysInOrder) {
  EXPECT_EQ(alerts::alert_event_args(WebviewAlert{"t", "m", {"a", "b"}, "p1", ipc::AlertKind::idle_recovery}),
            R"({"kind":"idleRecovery","titleKey":"t","messageKey":"m","args":["a","b"],"promptId":"p1"})");
  EXPECT_EQ(alerts::alert_event_args(WebviewAlert{"t", "m", {}, std::nullopt, ipc::AlertKind::error}),
            R"({"kind":"error","titleKey":"t","messageKey":"m","args":[],"promptId":null})");
  EXPECT_EQ(alerts::toast_event_args(ipc::ToastKind::error, "remote.toast.overlap", {"x"}),
            R"({"kind":"error","key":"remote.toast.overlap","args":["x"]})");
}

TEST(AlertQueue, APromptHasOneAlertAndAnAlertWithoutPromptIsNeverReplacedOrWithdrawn) {
  alerts::AlertQueue queue;
  queue.enqueue(WebviewAlert{"first", "m", {}, "p", ipc::AlertKind::recovery});
  queue.enqueue(WebviewAlert{"plain", "m", {}, std::nullopt, ipc::AlertKind::info});
  queue.enqueue(WebviewAlert{"plain", "m", {}, std::nullopt, ipc::AlertKind::info});
  queue.enqueue(WebviewAlert{"second", "m", {}, "p", ipc::AlertKind::recovery});
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& a : queue.copy()) out.push_back(a.title_key);
    return out;
  };
  EXPECT_EQ(titles(), (std::vector<std::string>{"plain", "plain", "second"}));
  queue.withdraw("not-queued");
  EXPECT_EQ(titles(), (std::vector<std::string>{"plain", "plain", "second"}));
  queue.withdraw("p");
  EXPECT_EQ(titles(), (std::vector<std::string>{"plain", "plain"}));
  EXPECT_EQ(queue.take_all().size(), 2u);
  EXPECT_TRUE(queue.copy().empty());
}

TEST(DialogChoice, MapsPlainAnswersLabelsAndEverythingElse) {
  const alerts::Buttons<QuestionChoice> buttons = {
      {{"Decline", QuestionChoice::decline}, {"Allow", QuestionChoice::allow}, {"Cancel", QuestionChoice::decline}}};
  struct Case {
    DialogAnswer answer;
    QuestionChoice expected;
  };
  const Case cases[] = {
      {{Kind::label, "Allow"}, QuestionChoice::allow},    {{Kind::label, "Decline"}, QuestionChoice::decline},
      {{Kind::label, "Cancel"}, QuestionChoice::decline}, {{Kind::label, "allow"}, QuestionChoice::decline},
      {{Kind::label, "Allow "}, QuestionChoice::decline}, {{Kind::closed, ""}, QuestionChoice::decline},
      {{Kind::cancel, ""}, QuestionChoice::decline},      {{Kind::ok, ""}, QuestionChoice::decline},
      {{Kind::yes, ""}, QuestionChoice::decline},         {{Kind::no, ""}, QuestionChoice::allow},
  };
  for (const auto& c : cases)
    EXPECT_EQ(alerts::dialog_choice_from_result(c.answer, buttons, QuestionChoice::decline), c.expected)
        << static_cast<int>(c.answer.kind) << " " << c.answer.label;
  const auto ordered = alerts::order_buttons({0, 2, 1}, buttons);
  EXPECT_EQ(ordered[0].label, "Decline");
  EXPECT_EQ(ordered[1].label, "Cancel");
  EXPECT_EQ(ordered[2].label, "Allow");
}

TEST_F(AlertChannelTest, AnAlertReachesAReadyPageAtOnceAndShowsThePanel) {
  shell->ready = true;
  channel->queue_for_panel(*state, alert("t1"));
  ASSERT_TRUE(wait_until([&] { return shell->sent().size() == 1; }));
  EXPECT_EQ(sent_titles(), std::vector<std::string>{"t1"});
  EXPECT_EQ(shell->ensure_count(), 1u);
  EXPECT_TRUE(channel->queued().empty());
}

TEST_F(AlertChannelTest, TwoAlertsOfOnePromptReachThePageOnceAsTheNewerAfterTheOthers) {
  channel->queue_for_panel(*state, alert("old", "p"));
  channel->queue_for_panel(*state, alert("other"));
  channel->queue_for_panel(*state, alert("new", "p"));
  page_ready();
  ASSERT_TRUE(wait_until([&] { return shell->sent().size() >= 2; }));
  channel->shut_down();  // its thread has ended: nothing more can be sent
  EXPECT_EQ(sent_titles(), (std::vector<std::string>{"other", "new"}));
}

TEST_F(AlertChannelTest, AWithdrawnAlertNeverReachesThePage) {
  channel->queue_for_panel(*state, alert("prompt", "r1"));
  channel->queue_for_panel(*state, alert("plain"));
  channel->withdraw_queued("r1");
  page_ready();
  ASSERT_TRUE(wait_until([&] { return shell->sent().size() == 1; }));
  EXPECT_EQ(sent_titles(), std::vector<std::string>{"plain"});
}

TEST_F(AlertChannelTest, AnAlertThatOutwaitsItsDeliveryIsStillSentWhenThePageComesLater) {
  tavo_core::log::Capture capture;
  channel->queue_for_panel(*state, alert("late"));
  ASSERT_TRUE(wait_until([&] { return capture.contains(Level::warn, kTarget, "panel page not ready — alert stays queued"); }));
  EXPECT_EQ(channel->queued().size(), 1u);
  // No later alert comes; the page reports ready after the wait.
  page_ready();
  ASSERT_TRUE(wait_until([&] { return shell->sent().size() == 1; }));
  EXPECT_EQ(sent_titles(), std::vector<std::string>{"late"});
}

TEST_F(AlertChannelTest, AnAlertThatOutwaitedItsDeliveryGoesFirstWithTheNextOne) {
  tavo_core::log::Capture capture;
  channel->queue_for_panel(*state, alert("first"));
  ASSERT_TRUE(wait_until([&] { return capture.contains(Level::warn, kTarget, "alert stays queued"); }));
  shell->ready = true;
  channel->queue_for_panel(*state, alert("second"));
  ASSERT_TRUE(wait_until([&] { return shell->sent().size() == 2; }));
  EXPECT_EQ(sent_titles(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(AlertChannelTest, AFailedEmitDropsThatAlertOnlyAndIsLogged) {
  tavo_core::log::Capture capture;
  channel->queue_for_panel(*state, alert("a"));
  channel->queue_for_panel(*state, alert("b"));
  {
    std::lock_guard lock(shell->mutex);
    shell->fail_next_emit = true;
  }
  page_ready();
  ASSERT_TRUE(wait_until([&] { return shell->sent().size() == 1; }));
  EXPECT_EQ(sent_titles(), std::vector<std::string>{"b"});
  EXPECT_TRUE(capture.contains(Level::warn, kTarget, "alert emit failed: panel gone"));
}

TEST_F(AlertChannelTest, AtShutdownEveryUndeliveredAlertIsLoggedAsDroppedAndSoIsALaterOne) {
  tavo_core::log::Capture capture;
  channel->queue_for_panel(*state, WebviewAlert{"menu.recovery.title", "menu.recovery.message", {}, "r1",
                                                ipc::AlertKind::recovery});
  channel->queue_for_panel(*state, WebviewAlert{"timer.error.title", "timer.error.startFailed", {"x"},
                                                std::nullopt, ipc::AlertKind::error});
  channel->shut_down();
  EXPECT_TRUE(capture.contains(Level::warn, kTarget, "alert dropped at shutdown: menu.recovery.title / menu.recovery.message"));
  EXPECT_TRUE(capture.contains(Level::warn, kTarget, "alert dropped at shutdown: timer.error.title / timer.error.startFailed"));
  EXPECT_TRUE(channel->queued().empty());
  channel->queue_for_panel(*state, WebviewAlert{"store.recovered.title", "store.recovered.message", {},
                                                std::nullopt, ipc::AlertKind::info});
  EXPECT_TRUE(capture.contains(Level::warn, kTarget, "alert dropped at shutdown: store.recovered.title"));
  // The channel's thread has ended with shut_down: a ready report finds nobody to send.
  page_ready();
  EXPECT_TRUE(shell->sent().empty());
}

TEST_F(AlertChannelTest, WebviewTimerErrorsAndNoticesAreQueuedWithTheirKinds) {
  webview = true;
  channel->show_timer_error(*state, "timer.error.startFailed", "disk full");
  channel->show_message(*state, "store.recovered.title", "store.recovered.message", {"/data/kept.sqlite"});
  EXPECT_EQ(channel->queued(),
            (std::vector<WebviewAlert>{
                {"timer.error.title", "timer.error.startFailed", {"disk full"}, std::nullopt, ipc::AlertKind::error},
                {"store.recovered.title", "store.recovered.message", {"/data/kept.sqlite"}, std::nullopt,
                 ipc::AlertKind::info}}));
  EXPECT_EQ(shell->open_dialogs(), 0u);
}

TEST_F(AlertChannelTest, ClosingTheTimerErrorClearsTheLastErrorAndTheNoticeChangesNothing) {
  state->lock_windows()->last_error = "Start failed";
  channel->show_message(*state, "store.recovered.title", "store.recovered.message", {"/kept"});
  channel->show_timer_error(*state, "timer.error.startFailed", "x");
  ASSERT_EQ(shell->open_dialogs(), 2u);
  const auto notice = shell->front_dialog();
  EXPECT_EQ(notice.title, "Data store unreadable");
  EXPECT_NE(notice.message.find("kept (not deleted) at:\n/kept"), std::string::npos) << notice.message;
  EXPECT_EQ(notice.kind, MessageKind::info);
  EXPECT_EQ(notice.ok_label, "OK");
  EXPECT_TRUE(notice.custom_buttons.empty());
  shell->answer({Kind::ok, ""});
  EXPECT_EQ(state->lock_windows()->last_error, std::optional<std::string>("Start failed"));

  const auto error = shell->front_dialog();
  EXPECT_EQ(error.title, "Time Tracking Error");
  EXPECT_EQ(error.kind, MessageKind::warning);
  state::AppState::start_publisher(state);
  const auto snapshots_before = app->emitted().size();
  shell->answer({Kind::closed, ""});
  EXPECT_FALSE(state->lock_windows()->last_error);
  EXPECT_TRUE(wait_until([&] { return app->emitted().size() > snapshots_before; }));
  EXPECT_EQ(shell->modal_amounts(), (std::vector<std::int32_t>{1, 1, -1, -1}));
}

TEST_F(AlertChannelTest, WithoutSurfacesADialogDoesNotTouchThePanel) {
  shell->surfaces = false;
  channel->show_message(*state, "store.recovered.title", "store.recovered.message", {"/kept"});
  shell->answer({Kind::ok, ""});
  EXPECT_TRUE(shell->modal_amounts().empty());
}

TEST_F(AlertChannelTest, AQuestionHasDeclineAllowCancelAndOnlyAllowAllows) {
  struct Case {
    DialogAnswer answer;
    QuestionChoice expected;
  };
  const Case cases[] = {{{Kind::label, "Allow"}, QuestionChoice::allow},
                        {{Kind::label, "Decline"}, QuestionChoice::decline},
                        {{Kind::label, "Cancel"}, QuestionChoice::decline},
                        {{Kind::closed, ""}, QuestionChoice::decline}};
  for (const auto& c : cases) {
    std::vector<QuestionChoice> answers;
    channel->ask_question(*state, "Start timer?", "A link wants", "Allow", "Decline",
                          [&](QuestionChoice choice) { answers.push_back(choice); });
    const auto dialog = shell->front_dialog();
    EXPECT_EQ(dialog.custom_buttons, (std::vector<std::string>{"Decline", "Allow", "Cancel"}));
    EXPECT_EQ(dialog.kind, MessageKind::warning);
    EXPECT_EQ(dialog.title, "Start timer?");
    shell->answer(c.answer);
    EXPECT_EQ(answers, std::vector<QuestionChoice>{c.expected}) << c.answer.label;
  }
  EXPECT_EQ(shell->modal_amounts(), (std::vector<std::int32_t>{1, -1, 1, -1, 1, -1, 1, -1}));
}

TEST_F(AlertChannelTest, AWebviewQuestionIsDeclinedAtOnceWithoutDialogOrPanelEvent) {
  tavo_core::log::Capture capture;
  webview = true;
  std::vector<QuestionChoice> answers;
  channel->ask_question(*state, "t", "m", "Allow", "Decline", [&](QuestionChoice c) { answers.push_back(c); });
  EXPECT_EQ(answers, std::vector<QuestionChoice>{QuestionChoice::decline});
  EXPECT_EQ(shell->open_dialogs(), 0u);
  EXPECT_TRUE(shell->modal_amounts().empty());
  EXPECT_TRUE(capture.contains(Level::warn, kTarget,
                               "question not shown (TAVO_ALERTS=webview has no dialog for it): declined"));
}

TEST_F(AlertChannelTest, AToastGoesToThePanelAtOnceAndItsErrorToTheCaller) {
  ASSERT_TRUE(channel->emit_panel_toast(*state, ipc::ToastKind::success, "remote.toast.needsProject", {"a"}));
  EXPECT_EQ(shell->sent(), (std::vector<std::pair<std::string, std::string>>{
                               {"tavo://toast", R"({"kind":"success","key":"remote.toast.needsProject","args":["a"]})"}}));
  {
    std::lock_guard lock(shell->mutex);
    shell->fail_next_emit = true;
  }
  auto failed = channel->emit_panel_toast(*state, ipc::ToastKind::error, "remote.toast.overlap", {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "panel gone");
  EXPECT_TRUE(channel->queued().empty());
}

// The recovery prompts.

TEST_F(AlertChannelTest, OneOrphanGivesTheSingleMessageWithItsLocalStartTime) {
  // 07:15 UTC is 08:15 in Berlin.
  state->lock_prompts()->recovery = state::PendingRecovery{"r1", {{"e1", utc(2025, 3, 7, 7, 15), std::nullopt}}};
  channel->ask_timer_recovery(*state);
  const auto dialog = shell->front_dialog();
  EXPECT_EQ(dialog.title, "Timer Recovery");
  const std::string time = AlertChannel::local_time_text(*state, utc(2025, 3, 7, 7, 15));
  EXPECT_NE(time.find("8:15"), std::string::npos) << time;
  EXPECT_EQ(dialog.message, "Tavo quit unexpectedly while a timer had been running since " + time +
                                ". How should this time be recorded?");
  EXPECT_EQ(dialog.custom_buttons,
            (std::vector<std::string>{"Continue Until Now", "Discard", "Stop at Last Heartbeat"}));
}

TEST_F(AlertChannelTest, ThreeOrphansGiveTheCountAndTheEarliestStart) {
  webview = true;
  state->lock_prompts()->recovery = state::PendingRecovery{
      "r1", {{"a", utc(2025, 3, 7, 9, 0), std::nullopt}, {"b", utc(2025, 3, 7, 6, 30), std::nullopt},
             {"c", utc(2025, 3, 7, 8, 0), std::nullopt}}};
  channel->ask_timer_recovery(*state);
  channel->ask_timer_recovery(*state);  // asked again before the page is ready: still one alert
  EXPECT_EQ(channel->queued(),
            (std::vector<WebviewAlert>{{"menu.recovery.title", "menu.recovery.messageMultiple",
                                        {"3", AlertChannel::local_time_text(*state, utc(2025, 3, 7, 6, 30))}, "r1",
                                        ipc::AlertKind::recovery}}));
}

TEST_F(AlertChannelTest, NoPendingPromptShowsNothing) {
  channel->ask_timer_recovery(*state);
  channel->ask_idle_recovery(*state);
  EXPECT_EQ(shell->open_dialogs(), 0u);
  EXPECT_TRUE(channel->queued().empty());
}

TEST_F(AlertChannelTest, ClosingTheRecoveryDialogStopsAtTheHeartbeat) {
  tavo_core::log::Capture capture;
  state->lock_prompts()->recovery = state::PendingRecovery{"r1", {}};
  channel->ask_timer_recovery(*state);
  shell->answer({Kind::closed, ""});
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "recovery prompt r1: StopAtHeartbeat"));
  EXPECT_FALSE(state->lock_prompts()->recovery);
}

TEST_F(AlertChannelTest, TheRecoveryButtonsGiveTheirChoices) {
  struct Case {
    std::string label;
    std::string logged;
  };
  const Case cases[] = {{"Continue Until Now", "Resume"}, {"Discard", "Discard"}, {"Stop at Last Heartbeat", "StopAtHeartbeat"}};
  for (const auto& c : cases) {
    tavo_core::log::Capture capture;
    state->lock_prompts()->recovery = state::PendingRecovery{"r-" + c.logged, {}};
    channel->ask_timer_recovery(*state);
    shell->answer({Kind::label, c.label});
    EXPECT_TRUE(capture.contains(Level::info, kTarget, "recovery prompt r-" + c.logged + ": " + c.logged)) << c.label;
  }
}

TEST_F(AlertChannelTest, TheIdleMinutesAreWorkedOutAtEachShowing) {
  webview = true;
  struct Case {
    int seconds_ago;
    std::string minutes;
  };
  for (const Case& c : {Case{45, "1"}, Case{130, "2"}, Case{0, "1"}}) {
    const auto idle_start = plus_s(clock->utc_now(), -c.seconds_ago);
    state->lock_prompts()->idle_recovery = state::PendingIdleRecovery{"i1", {{"e1", idle_start}}, idle_start};
    channel->ask_idle_recovery(*state);
    const auto queued = channel->queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].message_key, "menu.idleRecovery.message");
    EXPECT_EQ(queued[0].args, (std::vector<std::string>{AlertChannel::local_time_text(*state, idle_start), c.minutes}))
        << c.seconds_ago;
    EXPECT_EQ(queued[0].kind, ipc::AlertKind::idle_recovery);
  }
}

TEST_F(AlertChannelTest, TwoIdleItemsGiveTheCountAndClosingBooksABreak) {
  tavo_core::log::Capture capture;
  const auto idle_start = plus_s(clock->utc_now(), -600);
  state->lock_prompts()->idle_recovery =
      state::PendingIdleRecovery{"i1", {{"a", plus_s(idle_start, -60)}, {"b", plus_s(idle_start, -3600)}}, idle_start};
  channel->ask_idle_recovery(*state);
  const auto dialog = shell->front_dialog();
  EXPECT_EQ(dialog.title, "You Were Away for a While");
  EXPECT_EQ(dialog.message, "Tavo kept running 2 timers while you were inactive since " +
                                AlertChannel::local_time_text(*state, idle_start) +
                                " (about 10 min). How should this time be recorded?");
  EXPECT_EQ(dialog.custom_buttons, (std::vector<std::string>{"As a Break", "Discard & Stop", "Keep"}));
  shell->answer({Kind::closed, ""});
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "idle prompt i1: AsBreak"));
  EXPECT_FALSE(state->lock_prompts()->idle_recovery);
}

TEST_F(AlertChannelTest, TheKeepButtonInThePlaceOfCancelKeeps) {
  tavo_core::log::Capture capture;
  const auto idle_start = plus_s(clock->utc_now(), -600);
  state->lock_prompts()->idle_recovery = state::PendingIdleRecovery{"i2", {}, idle_start};
  channel->ask_idle_recovery(*state);
  shell->answer({Kind::label, "Keep"});
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "idle prompt i2: Keep"));
}

}  // namespace
}  // namespace tavo_app::testing
