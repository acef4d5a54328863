// The answers to the timer recovery and idle recovery prompts and to a nudge, through the
// dispatcher, over the fixture's real store. The prompts come about as in the running program:
// an entry left running with an old heartbeat found by the start scan, and timers capped by
// the idle check. The nudge orchestration is not in this program yet; a fake stands in for it
// behind its interface.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "command_dispatch_fixture.hpp"
#include "tavo_app/small_windows/nudge/action_handler.hpp"
#include "tavo_app/orchestrator/timers.hpp"

namespace tavo_app::testing {
namespace {

using nlohmann::ordered_json;
namespace ot = orchestrator::timers;

constexpr std::string_view kInstallRunning = "Tavo is installing an update. Try again after it restarts.";

// An entry as the store holds it, for comparing before and after a call.
struct EntryState {
  bool exists = false;
  bool running = false;
  std::optional<Instant> end;
  friend bool operator==(const EntryState&, const EntryState&) = default;
};

class RecoveryCommands : public CommandDispatch {
 protected:
  void SetUp() override {
    CommandDispatch::SetUp();
    site = add_project("Site");
  }
  Instant ago(std::int64_t seconds) { return plus_s(clock->utc_now(), -seconds); }

  EntryState entry_state(const std::string& id) {
    auto entry = store().get_entry(id);
    EXPECT_TRUE(entry) << id;
    if (!entry || !*entry) return {};
    return {true, (*entry)->is_running, (*entry)->end_time};
  }
  // An entry left running by a run that ended uncleanly, found by the start scan.
  std::string stale_entry(std::optional<Instant> heartbeat) {
    const std::string id = add_running(site, ago(3600), heartbeat);
    ot::scan_running_at_start(*state);
    return id;
  }
  std::string recovery_id() {
    auto inner = state->lock_prompts();
    return inner->recovery ? inner->recovery->id : std::string();
  }
  ordered_json recovery(const std::string& prompt_id, const std::string& choice) {
    return {{"promptId", prompt_id}, {"choice", choice}};
  }

  std::string site;
};

TEST_F(RecoveryCommands, EachAnswerLeavesTheStaleEntryAsChosen) {
  struct Case {
    const char* choice;
    bool with_heartbeat;
    bool exists;
    bool running;
    std::optional<std::int64_t> end_seconds_ago;  // none: no end
    std::vector<std::string> webhooks;            // each event once; a resume is none
  };
  const std::vector<std::string> stopped{"time_entry_stopped", "time_entry_created"};
  const Case cases[] = {
      {"stopAtHeartbeat", true, true, false, 1800, stopped},
      {"stopAtHeartbeat", false, true, false, 3600, stopped},  // never beat: it ends at its start
      {"discard", true, false, false, std::nullopt, {"time_entry_deleted"}},
      {"resume", true, true, true, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.choice) + (c.with_heartbeat ? " with a heartbeat" : " without a heartbeat"));
    exec("DELETE FROM time_entry");
    alerts->withdrawn.clear();
    const std::string id = stale_entry(c.with_heartbeat ? std::optional<Instant>(ago(1800)) : std::nullopt);
    webhooks->events.clear();
    const std::string prompt = recovery_id();
    ASSERT_FALSE(prompt.empty());
    const auto revision = state->data_revision();

    EXPECT_EQ(ok("resolve_recovery", recovery(prompt, c.choice)), ordered_json(nullptr));
    const std::optional<Instant> end =
        c.end_seconds_ago ? std::optional<Instant>(ago(*c.end_seconds_ago)) : std::nullopt;
    EXPECT_EQ(entry_state(id), (EntryState{c.exists, c.running, c.exists ? end : std::nullopt}));
    EXPECT_EQ(webhooks->names(), c.webhooks);
    EXPECT_TRUE(recovery_id().empty());
    EXPECT_EQ(alerts->withdrawn, std::vector<std::string>{prompt});  // the page's copy closes
    EXPECT_GT(state->data_revision(), revision);
    EXPECT_TRUE(alerts->errors.empty());
  }
}

TEST_F(RecoveryCommands, EachChangeOfARecoveryReachesTheWebhooksOnce) {
  using Events = std::vector<std::pair<std::string, std::string>>;
  const std::string a = add_running(site, ago(3600), ago(1800));
  const std::string b = add_running(site, ago(3000), ago(1200));
  ot::scan_running_at_start(*state);
  // Ended at their checkpoints: each entry's stop once.
  EXPECT_EQ(webhooks->events, (Events{{"time_entry_stopped", a}, {"time_entry_created", a},
                                      {"time_entry_stopped", b}, {"time_entry_created", b}}));
  webhooks->events.clear();
  EXPECT_EQ(ok("resolve_recovery", recovery(recovery_id(), "discard")), ordered_json(nullptr));
  // Receivers were told of the entries: each one's deletion, once.
  EXPECT_EQ(webhooks->events, (Events{{"time_entry_deleted", a}, {"time_entry_deleted", b}}));

  webhooks->events.clear();
  const std::string c = add_running(site, ago(900), ago(600));
  ot::scan_running_at_start(*state);
  webhooks->events.clear();
  EXPECT_EQ(ok("resolve_recovery", recovery(recovery_id(), "resume")), ordered_json(nullptr));
  EXPECT_TRUE(entry_state(c).running);
  EXPECT_EQ(webhooks->events, Events{});
}

TEST_F(RecoveryCommands, AStaleOrRepeatedAnswerChangesNothing) {
  const std::string a = stale_entry(ago(1800));
  const std::string older = recovery_id();
  const std::string b = add_running(site, ago(900), ago(600));
  ot::scan_running_at_start(*state);
  const std::string current = recovery_id();
  ASSERT_NE(current, older);
  const EntryState a_before = entry_state(a);
  const EntryState b_before = entry_state(b);

  // The older prompt's answer is ignored; the current prompt stays pending.
  EXPECT_EQ(ok("resolve_recovery", recovery(older, "discard")), ordered_json(nullptr));
  EXPECT_EQ(entry_state(a), a_before);
  EXPECT_EQ(entry_state(b), b_before);
  EXPECT_EQ(recovery_id(), current);

  EXPECT_EQ(ok("resolve_recovery", recovery(current, "discard")), ordered_json(nullptr));
  EXPECT_FALSE(entry_state(a).exists);
  EXPECT_FALSE(entry_state(b).exists);

  // The same answer again: nothing left to apply, nothing else touched.
  add_finished(site, ago(7200), ago(7000));
  const auto entries = query_int("SELECT COUNT(*) FROM time_entry");
  const auto revision = state->data_revision();
  EXPECT_EQ(ok("resolve_recovery", recovery(current, "discard")), ordered_json(nullptr));
  EXPECT_EQ(query_int("SELECT COUNT(*) FROM time_entry"), entries);
  EXPECT_EQ(state->data_revision(), revision);
}

TEST_F(RecoveryCommands, RefusalsLeaveThePromptAndTheEntryAsTheyWere) {
  const std::string id = stale_entry(ago(1800));
  const std::string prompt = recovery_id();
  const EntryState before = entry_state(id);
  struct Case {
    const char* name;
    ordered_json args;
    bool installing;
    std::string text;
  };
  const Case cases[] = {
      {"choice with a capital", recovery(prompt, "Resume"), false,
       "invalid args `choice` for command `resolve_recovery`: unknown variant `Resume`, expected one of `resume`, "
       "`stopAtHeartbeat`, `discard`"},
      {"no prompt id", {{"choice", "discard"}}, false,
       "invalid args `promptId` for command `resolve_recovery`: command resolve_recovery missing required key "
       "promptId"},
      {"resume during an install", recovery(prompt, "resume"), true, std::string(kInstallRunning)},
  };
  for (const auto& c : cases) {
    state->install_gate().lock()->installing = c.installing;
    EXPECT_EQ(refused("resolve_recovery", c.args), c.text) << c.name;
    EXPECT_EQ(recovery_id(), prompt) << c.name;
    EXPECT_EQ(entry_state(id), before) << c.name;
  }
  EXPECT_TRUE(alerts->withdrawn.empty());

  // Ending the entry needs no timer to run on, so an install does not hold it back.
  state->install_gate().lock()->installing = true;
  EXPECT_EQ(ok("resolve_recovery", recovery(prompt, "stopAtHeartbeat")), ordered_json(nullptr));
  EXPECT_EQ(entry_state(id), (EntryState{true, false, ago(1800)}));
  EXPECT_TRUE(recovery_id().empty());
}

TEST_F(RecoveryCommands, AnEntryThatCannotBeResumedIsShownAndTheOthersResume) {
  const std::string a = add_running(site, ago(3600), ago(1800));
  const std::string b = add_running(site, ago(3000), ago(2000));
  ot::scan_running_at_start(*state);
  exec("DELETE FROM time_entry WHERE id = '" + b + "'");
  EXPECT_EQ(ok("resolve_recovery", recovery(recovery_id(), "resume")), ordered_json(nullptr));
  EXPECT_EQ(entry_state(a), (EntryState{true, true, std::nullopt}));
  ASSERT_EQ(alerts->errors.size(), 1u);
  EXPECT_EQ(alerts->errors[0].first, "timer.error.resumeFailed");
  EXPECT_TRUE(recovery_id().empty());
}

class IdleRecoveryCommands : public RecoveryCommands {
 protected:
  void SetUp() override {
    RecoveryCommands::SetUp();
    set_settings([](settings::AppSettings& s) {
      s.idle.detection_enabled = true;
      s.idle.timeout_minutes = 15;
    });
  }
  // A timer that ran on while the user was away for twenty minutes, capped by the idle check.
  std::string capped_timer() {
    const std::string id = add_running(site, ago(3600), ago(30));
    idle->set(1200.0);
    ot::idle_tick(*state);
    return id;
  }
  std::string idle_id() {
    auto inner = state->lock_prompts();
    return inner->idle_recovery ? inner->idle_recovery->id : std::string();
  }
};

TEST_F(IdleRecoveryCommands, EachAnswerTreatsTheIdleSpanAsChosen) {
  struct Case {
    const char* choice;
    EntryState entry;
    bool new_timer;  // a new running entry of the same project and description, started now
    std::vector<std::string> webhooks;
  };
  const Case cases[] = {
      {"asBreak", {true, false, std::nullopt}, true, {"time_entry_started"}},
      {"keep", {true, true, std::nullopt}, false, {}},
      {"discardStop", {true, false, std::nullopt}, false, {"time_entry_stopped", "time_entry_created"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    exec("DELETE FROM time_entry");
    alerts->withdrawn.clear();
    const std::string id = capped_timer();
    const std::string prompt = idle_id();
    ASSERT_FALSE(prompt.empty());
    const auto revision = state->data_revision();
    webhooks->events.clear();

    EXPECT_EQ(ok("resolve_idle_recovery", recovery(prompt, c.choice)), ordered_json(nullptr));
    EXPECT_EQ(webhooks->names(), c.webhooks);
    EntryState expected = c.entry;
    if (!expected.running) expected.end = ago(1200);  // the idle start
    EXPECT_EQ(entry_state(id), expected);
    EXPECT_EQ(running_count(), (c.entry.running || c.new_timer) ? 1 : 0);
    if (c.new_timer) {
      EXPECT_EQ(query_text("SELECT project_id FROM time_entry WHERE is_running = 1"), site);
      EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE is_running = 1"), "work");
      EXPECT_EQ(query_text("SELECT start_time FROM time_entry WHERE is_running = 1"),
                tavo_core::format_db_timestamp(clock->utc_now()));
    }
    EXPECT_TRUE(idle_id().empty());
    EXPECT_EQ(alerts->withdrawn, std::vector<std::string>{prompt});
    EXPECT_GT(state->data_revision(), revision);
    EXPECT_TRUE(alerts->errors.empty());
  }
}

TEST_F(IdleRecoveryCommands, RefusalsAndStaleAnswersLeaveThePromptPending) {
  const std::string id = capped_timer();
  const std::string prompt = idle_id();
  const EntryState before = entry_state(id);
  ASSERT_FALSE(before.running);

  struct Case {
    const char* name;
    ordered_json args;
    bool installing;
    std::optional<std::string> text;  // none: answered with null
  };
  const Case cases[] = {
      {"choice with a capital", recovery(prompt, "AsBreak"), false,
       "invalid args `choice` for command `resolve_idle_recovery`: unknown variant `AsBreak`, expected one of "
       "`asBreak`, `keep`, `discardStop`"},
      {"keep during an install", recovery(prompt, "keep"), true, std::string(kInstallRunning)},
      {"as a break during an install", recovery(prompt, "asBreak"), true, std::string(kInstallRunning)},
      {"another prompt's id", recovery("older", "discardStop"), false, std::nullopt},
  };
  for (const auto& c : cases) {
    state->install_gate().lock()->installing = c.installing;
    if (c.text) {
      EXPECT_EQ(refused("resolve_idle_recovery", c.args), *c.text) << c.name;
    } else {
      EXPECT_EQ(ok("resolve_idle_recovery", c.args), ordered_json(nullptr)) << c.name;
    }
    EXPECT_EQ(idle_id(), prompt) << c.name;
    EXPECT_EQ(entry_state(id), before) << c.name;
    EXPECT_EQ(running_count(), 0) << c.name;
  }

  // Dropping the idle span starts nothing, so it goes through during an install.
  state->install_gate().lock()->installing = true;
  EXPECT_EQ(ok("resolve_idle_recovery", recovery(prompt, "discardStop")), ordered_json(nullptr));
  EXPECT_EQ(entry_state(id), (EntryState{true, false, ago(1200)}));
  EXPECT_TRUE(idle_id().empty());
}

// The nudge orchestration's stand-in: records the answers, and fails the action's own work
// for one nudge id as the orchestration reports it.
class FakeNudges final : public orchestrator::nudge::NudgeActionHandler {
 public:
  tavo_core::Result<void, std::string> apply_nudge_action(const state::AppState&, std::string_view nudge_id,
                                                          orchestrator::nudge::NudgeAction action) override {
    std::lock_guard lock(mutex);
    seen.emplace_back(std::string(nudge_id), action);
    if (nudge_id == "fails") return tavo_core::err(std::string("Couldn't start timer: Client or project not found"));
    return {};
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, orchestrator::nudge::NudgeAction>> seen;
};

TEST_F(RecoveryCommands, ANudgeAnswerReachesTheNudgeHandlerAndItsFailureTheCaller) {
  using orchestrator::nudge::NudgeAction;
  auto nudges = std::make_shared<FakeNudges>();
  env.nudge_actions = nudges;
  const std::pair<const char*, NudgeAction> actions[] = {
      {"track", NudgeAction::track},         {"later", NudgeAction::later},
      {"muteToday", NudgeAction::muteToday}, {"review", NudgeAction::review},
      {"bookActive", NudgeAction::bookActive}, {"bookWallclock", NudgeAction::bookWallclock},
      {"discard", NudgeAction::discard},     {"close", NudgeAction::close},
      {"timeout", NudgeAction::timeout},
  };
  for (const auto& [text, action] : actions) {
    EXPECT_EQ(ok("nudge_act", {{"nudgeId", "n1"}, {"action", text}}), ordered_json(nullptr)) << text;
  }
  EXPECT_EQ(refused("nudge_act", {{"nudgeId", "fails"}, {"action", "track"}}),
            "Couldn't start timer: Client or project not found");
  EXPECT_TRUE(refused("nudge_act", {{"nudgeId", "n1"}, {"action", "snooze"}})
                  .starts_with("invalid args `action` for command `nudge_act`: unknown variant `snooze`"));
  EXPECT_TRUE(refused("nudge_act", {{"action", "later"}}).starts_with("invalid args `nudgeId` for command `nudge_act`"));

  std::lock_guard lock(nudges->mutex);
  ASSERT_EQ(nudges->seen.size(), std::size(actions) + 1);  // undecodable calls never reach it
  for (std::size_t i = 0; i < std::size(actions); ++i) {
    EXPECT_EQ(nudges->seen[i], std::make_pair(std::string("n1"), actions[i].second));
  }
  EXPECT_EQ(nudges->seen.back(), std::make_pair(std::string("fails"), NudgeAction::track));
}

}  // namespace
}  // namespace tavo_app::testing
