// tavo:// links: the checks of every parameter as tables, and the dispatch against a real
// store with a fake agent coordinator and questions answered when the test says so.
#include <gtest/gtest.h>

#include <future>

#include "state_fixture.hpp"
#include "tavo_app/alerts/answers.hpp"
#include "tavo_app/links/deeplink.hpp"
#include "tavo_app/runtime/runtime.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/time.hpp"

namespace tavo_app::testing {
namespace {

namespace deeplink = orchestrator::deeplink;
using deeplink::MeetingImport;
using deeplink::MeetingRefusal;
using deeplink::TimerLink;
using orchestrator::alerts::QuestionAnswer;
using orchestrator::alerts::QuestionChoice;
using tavo_core::log::Level;
using Start = TimerLink::Start;
using Stop = TimerLink::Stop;

constexpr std::string_view kTarget = "tavo_app::orchestrator::deeplink";

TEST(TimerLinks, ReadTheActionSessionProjectAndNote) {
  struct Case {
    std::string text;
    std::optional<TimerLink> expected;
  };
  const std::string s160(160, 's');
  const std::string p200(200, 'p');
  const std::vector<Case> cases = {
      {"tavo://timer/start?session=abc&project=%2Fsrc%2Fapp&note=Fix%20login", TimerLink{Start{"abc", "/src/app", "Fix login"}}},
      {"TAVO://timer/stop?session=abc", TimerLink{Stop{"abc"}}},
      {"tavo://timer//stop?session=abc", TimerLink{Stop{"abc"}}},
      {"tavo://timer/start/?session=a&project=p", std::nullopt},
      {"tavo://timer/stop/?session=a", std::nullopt},
      {"tavo://Timer/stop?session=a", std::nullopt},
      {"tavo://timer/Stop?session=a", std::nullopt},
      {"tavo://timer?session=a", std::nullopt},
      {"tavo://timer/stop", std::nullopt},
      {"tavo://timer/stop?session=%20%20", std::nullopt},
      {"tavo://timer/stop?session=" + s160, TimerLink{Stop{s160}}},
      {"tavo://timer/stop?session=" + s160 + "x", std::nullopt},
      {"tavo://timer/start?session=a", std::nullopt},
      {"tavo://timer/start?session=a&project=%20", std::nullopt},
      {"tavo://timer/start?session=a&project=" + p200, TimerLink{Start{"a", p200, std::nullopt}}},
      {"tavo://timer/start?session=a&project=" + p200 + "p", std::nullopt},
      {"tavo://timer/start?session=a&project=p&note=" + std::string(600, 'n'), TimerLink{Start{"a", "p", std::string(500, 'n')}}},
      {"tavo://timer/start?session=a&project=p&note=", TimerLink{Start{"a", "p", std::nullopt}}},
      {"tavo://timer/start?session=%20a%20&project=%20p%20&note=%20n%20", TimerLink{Start{"a", "p", " n "}}},
      {"tavo://timer/start?session=a b&project=p", std::nullopt},
      {"tavo://timer/start?session=a&project=%E2%82", std::nullopt},
      {"tavo://timer/start?session=a&project=%zz", std::nullopt},
      {"other://timer/stop?session=a", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(deeplink::parse_timer_link(c.text), c.expected) << c.text;
}

TEST(TimerLinks, CountTheNoteInCharactersNotBytes) {
  std::string note;
  for (int i = 0; i < 600; ++i) note += "%C3%A4";  // "ä"
  auto link = deeplink::parse_timer_link("tavo://timer/start?session=a&project=p&note=" + note);
  ASSERT_TRUE(link);
  EXPECT_EQ(std::get<Start>(link->action).note->size(), 1000u);
}

TEST(LinkTexts, CollapseWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"  a  b\t\nc ", "a b c"}, {"", ""}, {"   ", ""}, {"one", "one"}, {"x\u3000y\u00a0z", "x y z"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(deeplink::collapse_whitespace(in), out) << in;
}

TEST(LinkTimes, ReadRfc3339AndUnixSeconds) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::string> utc;  // as RFC 3339 in UTC
  };
  const Case cases[] = {
      {"1700000000.5", "2023-11-14T22:13:20.500Z"},
      {" 1700000000 ", "2023-11-14T22:13:20.000Z"},
      {"1700000000.9999", "2023-11-14T22:13:20.999Z"},
      {"2024-05-01T10:00:00+02:00", "2024-05-01T08:00:00.000Z"},
      {"2024-05-01T10:00:00.25Z", "2024-05-01T10:00:00.250Z"},
      {"2024-05-01t10:00:00-01:30", "2024-05-01T11:30:00.000Z"},
      {"-1.5", "1969-12-31T23:59:58.500Z"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {std::nullopt, std::nullopt},
      {"yesterday", std::nullopt},
      {"2024-05-01T10:00:00", std::nullopt},
      {"2024-13-01T10:00:00Z", std::nullopt},
      {"2024-05-01T25:00:00Z", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"1e300", std::nullopt},
      {"12abc", std::nullopt},
  };
  for (const auto& c : cases) {
    auto at = deeplink::parse_link_time(c.text);
    ASSERT_EQ(at.has_value(), c.utc.has_value()) << c.text.value_or("(absent)");
    if (!at) continue;
    EXPECT_EQ(tavo_core::format_rfc3339_utc(*at).substr(0, 19), c.utc->substr(0, 19)) << *c.text;
    const std::int64_t millis = ((at->unix_millis() % 1000) + 1000) % 1000;
    EXPECT_EQ(millis, std::stoi(c.utc->substr(20, 3))) << *c.text;
  }
}

tavo_core::calc::links::QueryMap meeting_query(std::map<std::string, std::string> overrides) {
  tavo_core::calc::links::QueryMap q = {
      {"source", "pelu"}, {"id", "m1"}, {"start", "1700000000"}, {"end", "1700003600"}, {"title", "Standup"}};
  for (auto& [k, v] : overrides) {
    if (v == "<absent>") {
      q.erase(k);
    } else {
      q[k] = v;
    }
  }
  return q;
}

TEST(MeetingLinks, AreCheckedInTheirOrder) {
  struct Case {
    std::map<std::string, std::string> overrides;
    std::optional<MeetingRefusal> refusal;
  };
  const std::string id128(128, 'i');
  const std::string umlauts128 = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "ü";
    return s;
  }();
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{{"start", "<absent>"}}, MeetingRefusal::missing_parameters},
      {{{"end", "soon"}}, MeetingRefusal::missing_parameters},
      {{{"source", ""}}, MeetingRefusal::missing_parameters},
      {{{"id", "<absent>"}}, MeetingRefusal::missing_parameters},
      {{{"source", "Pelu"}}, MeetingRefusal::invalid_source},
      {{{"source", "pe lu"}}, MeetingRefusal::invalid_source},
      {{{"source", std::string(65, 'a')}}, MeetingRefusal::invalid_source},
      {{{"source", std::string(64, 'a')}}, std::nullopt},
      {{{"source", "cal-dav_2.x"}}, std::nullopt},
      {{{"id", id128}}, std::nullopt},
      {{{"id", umlauts128}}, std::nullopt},
      {{{"id", id128 + "i"}}, MeetingRefusal::id_too_long},
      {{{"end", "1700000000"}}, MeetingRefusal::implausible_span},
      {{{"end", "1699999999"}}, MeetingRefusal::implausible_span},
      {{{"end", "1700086400"}}, MeetingRefusal::implausible_span},
      {{{"end", "1700086399.999"}}, std::nullopt},
      // The first failing check decides.
      {{{"source", "BAD"}, {"id", id128 + "x"}, {"end", "1"}}, MeetingRefusal::invalid_source},
  };
  for (const auto& c : cases) {
    auto checked = deeplink::check_meeting_link(meeting_query(c.overrides), "Meeting");
    std::string label;
    for (const auto& [k, v] : c.overrides) label += k + "=" + v.substr(0, 10) + " ";
    if (c.refusal) {
      ASSERT_FALSE(checked) << label;
      EXPECT_EQ(checked.error(), *c.refusal) << label;
    } else {
      EXPECT_TRUE(checked) << label;
    }
  }
}

TEST(MeetingLinks, TakeTheTitleTrimmedAndCutOrTheFallback) {
  struct Case {
    std::optional<std::string> title;
    std::string expected;
  };
  const Case cases[] = {{"  Standup  ", "Standup"},
                        {"   ", "Meeting"},
                        {std::nullopt, "Meeting"},
                        {std::string(250, 'x'), std::string(200, 'x')},
                        {"Planung\t Q3", "Planung\t Q3"}};
  for (const auto& c : cases) {
    auto checked = deeplink::check_meeting_link(meeting_query({{"title", c.title.value_or("<absent>")}}), "Meeting");
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->title, c.expected);
  }
  auto checked = deeplink::check_meeting_link(meeting_query({{"start", "1700000000.5"}}), "Meeting");
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked->entry_id(), "pelu-m1");
  EXPECT_EQ(checked->start.unix_millis(), 1700000000500);
}

TEST(ClientLinks, TakeTheIdAfterTheSlash) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/acme", "acme"},     {"/acme//", "acme"},           {"", std::nullopt},
      {"/", std::nullopt},   {"/a b", std::nullopt},        {"acme", std::nullopt},
      {"/a/b", std::nullopt}, {"/" + std::string(64, 'c'), std::string(64, 'c')},
      {"/" + std::string(65, 'c'), std::nullopt},            {"/Org_1-x", "Org_1-x"},
      {"/ü", std::nullopt}};
  for (const auto& [path, id] : cases) EXPECT_EQ(deeplink::client_link_id(path), id) << path;
}

class FakeCoordinator final : public deeplink::AgentLinks {
 public:
  void start_session_timer(const std::string& session, const std::string& project,
                           const std::optional<std::string>& note) override {
    starts.push_back({session, project, note});
  }
  void stop_session(const std::string& session) override { stops.push_back(session); }
  std::vector<Start> starts;
  std::vector<std::string> stops;
};

// Questions wait until the test answers them.
class HeldQuestions final : public orchestrator::alerts::Alerts {
 public:
  void show_timer_error(const state::AppState&, std::string_view, std::string_view) override {}
  void show_message(const state::AppState&, std::string_view, std::string_view, std::vector<std::string>) override {}
  void ask_timer_recovery(const state::AppState&) override {}
  void ask_idle_recovery(const state::AppState&) override {}
  void withdraw_queued(std::string_view) override {}
  void ask_question(const state::AppState&, std::string title, std::string message, std::string allow,
                    std::string decline, QuestionAnswer answer) override {
    asked.push_back({std::move(title), std::move(message), std::move(allow), std::move(decline)});
    open.push_back(std::move(answer));
  }
  tavo_core::Result<void, std::string> emit_panel_toast(const state::AppState&, ipc::ToastKind, std::string_view,
                                                        std::vector<std::string>) override {
    return tavo_core::ok;
  }
  void answer(QuestionChoice choice) {
    ASSERT_FALSE(open.empty());
    auto next = std::move(open.front());
    open.erase(open.begin());
    next(choice);
  }
  struct Asked {
    std::string title, message, allow, decline;
  };
  std::vector<Asked> asked;
  std::vector<QuestionAnswer> open;
};

class DeepLinkTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    state::Host host{app, snapshots, questions, clock};
    state::LoadOptions options;
    options.providers.webhooks = webhooks;
    options.providers.foreground = foreground;
    options.providers.idle = idle;
    state = nullptr;
    auto loaded = state::AppState::load(host, paths, std::move(options));
    ASSERT_TRUE(loaded) << loaded.error();
    state = *loaded;
    deeplink::DeepLinkDeps deps;
    deps.coordinator = [this](const state::AppState&) -> std::shared_ptr<deeplink::AgentLinks> {
      return tracking ? coordinator : nullptr;
    };
    deps.suite_container = [](const state::AppState& s) -> std::optional<std::filesystem::path> {
      auto suite = s.suite();
      return suite ? std::optional<std::filesystem::path>(suite->container) : std::nullopt;
    };
    deps.known_meeting = [this](std::string_view source, std::string_view id, const std::filesystem::path& container) {
      return deeplink::is_known_suite_meeting(source, id, container);
    };
    deps.open_main = [this](const state::AppState&, std::optional<std::string> route) -> tavo_core::Result<void, std::string> {
      opened.push_back(std::move(route));
      if (open_fails) return tavo_core::err(std::string("no display"));
      return tavo_core::ok;
    };
    deps.spawn = [](const state::AppState&, std::function<void()> task) { task(); };
    deps.after_highlight = [this](const state::AppState&, std::function<void()> task) { later.push_back(std::move(task)); };
    links = std::make_shared<deeplink::DeepLinks>(std::move(deps));
  }

  void link(std::string_view text) { links->handle_url(*state, text); }

  // A suite container whose meetings application knows the meeting "known".
  void with_suite_knowing(const std::string& meeting_id) {
    const auto container = dir.path() / "suite";
    std::filesystem::create_directories(container);
    auto db = zarvo_graph::sqlite::Connection::open(container / "pelu.projection.sqlite");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE nodes (rowid INTEGER PRIMARY KEY, urn TEXT NOT NULL UNIQUE)"));
    auto insert = db->prepare("INSERT INTO nodes (urn) VALUES (?1)");
    ASSERT_TRUE(insert);
    insert->bind(1, "zarvo:pelu/meeting/" + meeting_id);
    ASSERT_TRUE(insert->step());
    ASSERT_TRUE(state->services().suite->set(services::SuiteServices{container, false, nullptr, nullptr}));
  }

  std::int64_t entries_with_id(const std::string& id) {
    return query_int("SELECT COUNT(*) FROM time_entry WHERE id = '" + id + "'");
  }

  std::shared_ptr<HeldQuestions> questions = std::make_shared<HeldQuestions>();
  std::shared_ptr<FakeCoordinator> coordinator = std::make_shared<FakeCoordinator>();
  bool tracking = true;
  bool open_fails = false;
  std::vector<std::optional<std::string>> opened;
  std::vector<std::function<void()>> later;
  std::shared_ptr<deeplink::DeepLinks> links;
};

TEST_F(DeepLinkTest, MalformedAndForeignLinksAreLoggedAndIgnored) {
  struct Case {
    std::string text;
    std::optional<std::string> logged;  // none: nothing logged
  };
  const Case cases[] = {
      {"tavo://timer/start?session=a b", "tavo:// link not parseable"},
      {"tavo://timer/stop?session=%4", "tavo:// link not parseable"},
      {"tavo://timer/stop?session=%FF", "tavo:// link not parseable"},
      {"tavo//timer", "tavo:// link not parseable"},
      {"https://timer/stop?session=a", std::nullopt},
      {"tavo://Timer/stop?session=a", "unknown tavo:// host ignored"},
      {"tavo://alert", "unknown tavo:// host ignored"},
      {"tavo://timer/start/?session=a&project=p", "tavo://timer: invalid deep link"},
      {"tavo://timer/start?session=a", "tavo://timer: invalid deep link"},
      {"tavo://timeentry", "tavo://timeentry without a valid id"},
      {"tavo://timeentry?id=%20", "tavo://timeentry without a valid id"},
      {"tavo://timeentry?id=" + std::string(161, 'e'), "tavo://timeentry without a valid id"},
      {"tavo://client", "tavo://client without a valid id"},
      {"tavo://client/", "tavo://client without a valid id"},
      {"tavo://client/a%20b", "tavo://client without a valid id"},
      {"tavo://meeting?source=pelu", "tavo://meeting: missing or invalid parameters"},
  };
  for (const auto& c : cases) {
    tavo_core::log::Capture capture;
    link(c.text);
    const auto records = capture.records();
    std::vector<std::string> mine;
    for (const auto& r : records)
      if (r.target == kTarget) mine.push_back(r.message);
    if (c.logged) {
      EXPECT_EQ(mine, std::vector<std::string>{*c.logged}) << c.text;
    } else {
      EXPECT_TRUE(mine.empty()) << c.text;
    }
  }
  EXPECT_TRUE(questions->asked.empty());
  EXPECT_TRUE(opened.empty());
  EXPECT_TRUE(coordinator->starts.empty());
  EXPECT_TRUE(coordinator->stops.empty());
}

TEST_F(DeepLinkTest, AStopActsAtOnceAndOnlyWhileTrackingRuns) {
  link("tavo://timer/stop?session=s1");
  EXPECT_EQ(coordinator->stops, std::vector<std::string>{"s1"});
  EXPECT_TRUE(questions->asked.empty());
  tracking = false;
  tavo_core::log::Capture capture;
  link("tavo://timer/stop?session=s2");
  EXPECT_EQ(coordinator->stops, std::vector<std::string>{"s1"});
  EXPECT_TRUE(capture.contains(Level::warn, kTarget, "tavo://timer ignored: agent tracking is not running"));
}

TEST_F(DeepLinkTest, AStartAsksFirstAndOnlyAllowStarts) {
  tavo_core::log::Capture capture;
  link("tavo://timer/start?session=s1&project=%20My%20%20%20App%20&note=n");
  ASSERT_EQ(questions->asked.size(), 1u);
  EXPECT_EQ(questions->asked[0].title, "Start timer?");
  EXPECT_EQ(questions->asked[0].message,
            "A link wants to start a timer for the project “My App”. Only allow this if you opened the link yourself.");
  EXPECT_EQ(questions->asked[0].allow, "Allow");
  EXPECT_EQ(questions->asked[0].decline, "Decline");
  EXPECT_TRUE(coordinator->starts.empty());
  questions->answer(QuestionChoice::allow);
  ASSERT_EQ(coordinator->starts.size(), 1u);
  EXPECT_EQ(coordinator->starts[0], (Start{"s1", "My   App", "n"}));

  link("tavo://timer/start?session=s2&project=p");
  questions->answer(QuestionChoice::decline);
  EXPECT_EQ(coordinator->starts.size(), 1u);
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://timer/start declined: nothing written"));
  EXPECT_FALSE(links->gate_set());
}

TEST_F(DeepLinkTest, OneLinkQuestionWaitsAtATime) {
  tavo_core::log::Capture capture;
  link("tavo://timer/start?session=s1&project=p");
  link("tavo://timer/start?session=s2&project=p");
  EXPECT_EQ(questions->asked.size(), 1u);
  EXPECT_TRUE(capture.contains(Level::warn, kTarget,
                               "tavo://timer/start dropped: another link still waits for its answer"));
  link("tavo://meeting?source=zoom&id=x&start=1700000000&end=1700001800");
  EXPECT_EQ(questions->asked.size(), 1u);
  EXPECT_TRUE(capture.contains(Level::warn, kTarget, "tavo://meeting dropped: another link still waits for its answer"));
  questions->answer(QuestionChoice::decline);
  link("tavo://timer/start?session=s3&project=p");
  EXPECT_EQ(questions->asked.size(), 2u);
  questions->answer(QuestionChoice::allow);
  ASSERT_EQ(coordinator->starts.size(), 1u);
  EXPECT_EQ(coordinator->starts[0].session, "s3");
}

TEST_F(DeepLinkTest, AnAnswerThatComesAfterTheStateIsGoneOnlyOpensTheGate) {
  namespace alerts = orchestrator::alerts;
  link("tavo://timer/start?session=s1&project=p");
  ASSERT_TRUE(links->gate_set());
  deeplink::on_timer_link_answer(*links, nullptr, Start{"s1", "p", std::nullopt}, QuestionChoice::allow);
  EXPECT_FALSE(links->gate_set());
  EXPECT_TRUE(coordinator->starts.empty());

  link("tavo://meeting?source=zoom&id=x&start=1700000000&end=1700001800");
  ASSERT_TRUE(links->gate_set());
  deeplink::on_meeting_link_answer(*links, nullptr,
                                 MeetingImport{"zoom", "x", "Meeting", *tavo_core::Instant::from_unix(1700000000),
                                               *tavo_core::Instant::from_unix(1700001800)},
                                 QuestionChoice::allow);
  EXPECT_FALSE(links->gate_set());
  EXPECT_EQ(entries_with_id("zoom-x"), 0);
}

TEST_F(DeepLinkTest, AStartWithoutTrackingAsksNothing) {
  tracking = false;
  link("tavo://timer/start?session=s1&project=p");
  EXPECT_TRUE(questions->asked.empty());
  EXPECT_FALSE(links->gate_set());
}

TEST_F(DeepLinkTest, ATimeEntryLinkHighlightsTheEntryWithItsClientOrItsProjectsClient) {
  const auto project = add_project("Site");
  const auto client = client_of(project);
  const auto other_client = client_of(add_project("Other", "Beta"));
  exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running) VALUES "
       "('bare', 'x', '2025-03-07 08:00:00.000', '2025-03-07 09:00:00.000', 60, 0)");
  exec("INSERT INTO time_entry (id, project_id, entry_description, start_time, end_time, duration, is_running) VALUES "
       "('proj', '" + project + "', 'x', '2025-03-07 08:00:00.000', '2025-03-07 09:00:00.000', 60, 0)");
  exec("INSERT INTO time_entry (id, client_id, project_id, entry_description, start_time, end_time, duration, "
       "is_running) VALUES ('own', '" + other_client + "', '" + project + "', 'x', '2025-03-07 08:00:00.000', "
       "'2025-03-07 09:00:00.000', 60, 0)");
  struct Case {
    std::string id;
    std::optional<std::string> client;
    std::optional<std::string> project;
  };
  const Case cases[] = {{"bare", std::nullopt, std::nullopt}, {"proj", client, project}, {"own", other_client, project}};
  for (const auto& c : cases) {
    link("tavo://timeentry?id=%20" + c.id + "%20");
    auto highlight = state->lock_windows()->highlight;
    ASSERT_TRUE(highlight) << c.id;
    EXPECT_EQ(highlight->entry_id, c.id);
    EXPECT_EQ(highlight->client_id, c.client) << c.id;
    EXPECT_EQ(highlight->project_id, c.project) << c.id;
    EXPECT_EQ(highlight->until, plus_s(clock->utc_now(), 3));
  }
  // The clearing after 4 s leaves a newer highlight in place, and removes an old one.
  ASSERT_EQ(later.size(), 3u);
  later[0]();
  EXPECT_TRUE(state->lock_windows()->highlight);
  clock->advance(std::chrono::seconds(4));
  later[1]();
  EXPECT_FALSE(state->lock_windows()->highlight);

  tavo_core::log::Capture capture;
  link("tavo://timeentry?id=missing");
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://timeentry: entry not found"));
}

TEST_F(DeepLinkTest, AClientLinkOpensTheMainWindowAtTheClientFoundIgnoringCase) {
  const auto project = add_project("Site", "Acme");
  const auto client = client_of(project);
  exec("UPDATE client SET zg_org_id = 'Org-7' WHERE id = '" + client + "'");
  tavo_core::log::Capture capture;
  link("tavo://client/org-7//");
  link("tavo://client/" + client);  // its own id no longer counts once it has a suite id
  link("tavo://client/nobody");
  EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{"client-" + client, std::nullopt, std::nullopt}));
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://client: client not found"));
  open_fails = true;
  link("tavo://client/org-7");
  EXPECT_TRUE(capture.contains(Level::error, kTarget, "tavo://client: opening the main window failed: no display"));
}

TEST_F(DeepLinkTest, AClientWithALongIdOpensTheWindowWithoutARoute) {
  const std::string id(58, 'k');
  exec("INSERT INTO client (id, name) VALUES ('" + id + "', 'Long')");
  link("tavo://client/" + id);
  EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(DeepLinkTest, ANewMeetingIsAddedOnlyAfterTheUserAllowsIt) {
  tavo_core::log::Capture capture;
  const std::string meeting = "tavo://meeting?source=zoom&id=abc&start=1741334400&end=1741338000&title=%20Weekly%20%20sync";
  link(meeting);
  ASSERT_EQ(questions->asked.size(), 1u);
  EXPECT_EQ(questions->asked[0].title, "Add meeting?");
  EXPECT_NE(questions->asked[0].message.find("the meeting “Weekly sync”"), std::string::npos) << questions->asked[0].message;
  questions->answer(QuestionChoice::decline);
  EXPECT_EQ(entries_with_id("zoom-abc"), 0);
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://meeting declined: nothing written"));

  link(meeting);
  questions->answer(QuestionChoice::allow);
  EXPECT_EQ(entries_with_id("zoom-abc"), 1);
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE id = 'zoom-abc'"), "Weekly  sync");
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://meeting imported (created: true)"));
  const auto fired = webhooks->names();
  EXPECT_NE(std::find(fired.begin(), fired.end(), "time_entry_created"), fired.end());
}

TEST_F(DeepLinkTest, TheConfirmationShowsOneDayWithTheEndTimeAloneAndTwoDaysWithBothDates) {
  // Berlin: 2025-03-07 10:00 to 11:00, and 23:30 to 00:30 the next day.
  link("tavo://meeting?source=zoom&id=a&start=2025-03-07T09:00:00Z&end=2025-03-07T10:00:00Z");
  link("tavo://meeting?source=zoom&id=b&start=2025-03-07T22:30:00Z&end=2025-03-07T23:30:00Z");
  ASSERT_EQ(questions->asked.size(), 1u);  // the second waits for the first: dropped
  questions->answer(QuestionChoice::decline);
  link("tavo://meeting?source=zoom&id=b&start=2025-03-07T22:30:00Z&end=2025-03-07T23:30:00Z");
  ASSERT_EQ(questions->asked.size(), 2u);
  const std::string same_day = questions->asked[0].message;
  const std::string two_days = questions->asked[1].message;
  // "(<date and time> to <time>)" against "(<date and time> to <date and time>)".
  auto inside = [](const std::string& m) { return m.substr(m.find('(') + 1, m.find(')') - m.find('(') - 1); };
  const std::string first = inside(same_day), second = inside(two_days);
  EXPECT_NE(first.find(" to "), std::string::npos) << first;
  const std::string first_end = first.substr(first.find(" to ") + 4);
  const std::string second_end = second.substr(second.find(" to ") + 4);
  EXPECT_LT(first_end.size(), second_end.size()) << first << " | " << second;
  EXPECT_NE(first_end.find("11:00"), std::string::npos) << first;
  questions->answer(QuestionChoice::decline);
}

TEST_F(DeepLinkTest, AKnownNewMeetingIsImportedAtOnceEvenWhileAQuestionWaits) {
  with_suite_knowing("known");
  link("tavo://timer/start?session=s1&project=p");  // holds the gate
  tavo_core::log::Capture capture;
  link("tavo://meeting?source=pelu&id=known&start=1741334400&end=1741338000");
  EXPECT_EQ(entries_with_id("pelu-known"), 1);
  EXPECT_EQ(questions->asked.size(), 1u);
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://meeting imported (created: true)"));
  // Another source with the same id is not the meetings application's.
  link("tavo://meeting?source=other&id=known&start=1741334400&end=1741338000");
  EXPECT_EQ(entries_with_id("other-known"), 0);
  questions->answer(QuestionChoice::decline);
}

TEST_F(DeepLinkTest, AKnownMeetingThatWouldChangeAnEntryAsksLikeANewOne) {
  with_suite_knowing("known");
  link("tavo://meeting?source=pelu&id=known&start=1741334400&end=1741338000&title=First");
  ASSERT_EQ(entries_with_id("pelu-known"), 1);
  EXPECT_TRUE(questions->asked.empty());

  tavo_core::log::Capture capture;
  link("tavo://meeting?source=pelu&id=known&start=1741334400&end=1741341600&title=Changed");
  ASSERT_EQ(questions->asked.size(), 1u);
  EXPECT_EQ(questions->asked[0].title, "Add meeting?");
  questions->answer(QuestionChoice::decline);
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE id = 'pelu-known'"), "First");
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://meeting declined: nothing written"));

  link("tavo://meeting?source=pelu&id=known&start=1741334400&end=1741341600&title=Changed");
  questions->answer(QuestionChoice::allow);
  EXPECT_TRUE(capture.contains(Level::info, kTarget, "tavo://meeting imported (created: false)"));
  EXPECT_EQ(entries_with_id("pelu-known"), 1);
}

TEST_F(DeepLinkTest, AnInvoicedEntryIsNeverChangedByALink) {
  with_suite_knowing("billed");
  link("tavo://meeting?source=pelu&id=billed&start=1741334400&end=1741338000&title=First");
  exec("UPDATE time_entry SET zg_invoice_ref = 'inv-1' WHERE id = 'pelu-billed'");
  tavo_core::log::Capture capture;
  link("tavo://meeting?source=pelu&id=billed&start=1741334400&end=1741341600&title=Changed");
  EXPECT_TRUE(questions->asked.empty());
  EXPECT_TRUE(capture.contains(Level::error, kTarget, "tavo://meeting ignored: the entry is invoiced"));
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE id = 'pelu-billed'"), "First");
}

TEST_F(DeepLinkTest, AnEntryInvoicedWhileTheQuestionWaitsIsNotWritten) {
  link("tavo://meeting?source=zoom&id=z&start=1741334400&end=1741338000");
  ASSERT_EQ(questions->asked.size(), 1u);
  questions->answer(QuestionChoice::allow);
  link("tavo://meeting?source=zoom&id=z&start=1741334400&end=1741341600");
  exec("UPDATE time_entry SET zg_invoice_ref = 'inv-1' WHERE id = 'zoom-z'");
  tavo_core::log::Capture capture;
  questions->answer(QuestionChoice::allow);
  EXPECT_TRUE(capture.contains(Level::error, kTarget, "tavo://meeting ignored: the entry is invoiced"));
}

TEST_F(DeepLinkTest, WithoutASuiteEveryMeetingIsAsked) {
  link("tavo://meeting?source=pelu&id=known&start=1741334400&end=1741338000");
  EXPECT_EQ(questions->asked.size(), 1u);
  EXPECT_EQ(entries_with_id("pelu-known"), 0);
  questions->answer(QuestionChoice::decline);
}

TEST_F(DeepLinkTest, TheFallbackTitleIsTheSameInGerman) {
  set_settings([](settings::AppSettings& s) { s.language = "de"; });
  link("tavo://meeting?source=zoom&id=t&start=1741334400&end=1741338000&title=%20%20");
  ASSERT_EQ(questions->asked.size(), 1u);
  EXPECT_EQ(questions->asked[0].title, "Meeting eintragen?");
  EXPECT_NE(questions->asked[0].message.find("„Meeting“"), std::string::npos) << questions->asked[0].message;
  questions->answer(QuestionChoice::allow);
  EXPECT_EQ(query_text("SELECT entry_description FROM time_entry WHERE id = 'zoom-t'"), "Meeting");
}

// The program's handler over a state that reaches a runtime.
class ProgramLinkTest : public StateFixture {
 protected:
  void SetUp() override {
    StateFixture::SetUp();
    state = nullptr;
    auto loaded = state::AppState::load(state::Host{app, snapshots, alerts, clock, runtime}, paths, {});
    ASSERT_TRUE(loaded) << loaded.error();
    state = *loaded;
    exec("INSERT INTO time_entry (id, entry_description, start_time, end_time, duration, is_running) VALUES "
         "('seen', 'x', '2025-03-07 08:00:00.000', '2025-03-07 09:00:00.000', 60, 0)");
  }

  // Waits until every task handed to the ordered queue so far has ended.
  bool ordered_queue_drained() {
    auto done = std::make_shared<std::promise<void>>();
    auto reached = done->get_future();
    runtime->spawn_ordered([done] { done->set_value(); });
    return reached.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }

  std::shared_ptr<runtime::Runtime> runtime = std::make_shared<runtime::Runtime>();
};

TEST_F(ProgramLinkTest, ALinkIsHandledOnTheRuntimesOrderedQueue) {
  auto handle = deeplink::program_link_handler();
  auto release = std::make_shared<std::promise<void>>();
  runtime->spawn_ordered([gate = release->get_future().share()] { gate.wait(); });
  handle(state, "tavo://timeentry?id=seen");
  // The queue is held: the link waits its turn instead of running on the caller.
  EXPECT_FALSE(state->lock_windows()->highlight);
  release->set_value();
  ASSERT_TRUE(ordered_queue_drained());
  auto highlight = state->lock_windows()->highlight;
  ASSERT_TRUE(highlight);
  EXPECT_EQ(highlight->entry_id, "seen");
}

TEST_F(ProgramLinkTest, ALinkToAStateWithoutARuntimeIsNotActedOn) {
  state = nullptr;
  auto loaded = state::AppState::load(state::Host{app, snapshots, alerts, clock}, paths, {});
  ASSERT_TRUE(loaded) << loaded.error();
  state = *loaded;
  tavo_core::log::Capture capture;
  deeplink::program_link_handler()(state, "tavo://timeentry?id=seen");
  EXPECT_TRUE(capture.contains(Level::warn, kTarget, "deep link not run: the runtime has stopped"));
  EXPECT_FALSE(state->lock_windows()->highlight);
}

}  // namespace
}  // namespace tavo_app::testing
