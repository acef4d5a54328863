// One description per command: the body decodes with it, and its row's page signature is
// derived from the C++ types it names.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/wrappers.hpp"
#include "tavo_app/commands/registry.hpp"
#include "tavo_app/commands/signatures.hpp"
#include "tavo_app/ipc/enums.hpp"
#include "tavo_app/ipc/results.hpp"

using namespace tavo_app::commands;
namespace ipc = tavo_app::ipc;

namespace {

// The page's method and argument keys of one row of the program's table.
struct Written {
  std::string method;
  std::string keys;
};

Written written_row(std::string_view command) {
  const CommandRow* row = find_command(command);
  if (row == nullptr) return {};
  const std::span<const CommandRow> one(row, 1);
  std::string api = ts_command_api(one);
  std::string table = ts_command_table(one);
  const auto line = [](const std::string& text, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  };
  return {line(api, 2), line(table, 2)};
}

TEST(CommandDescription, TheProgramsRowsAreTypedByWhatTheirBodiesReadAndAnswer) {
  struct Case {
    const char* command;
    const char* method;
    const char* keys;
  };
  const Case cases[] = {
      {"stop_timer_at", "  stopTimerAt(entryId: string, endTime: string): Promise<void>;",
       "  stop_timer_at: [['entryId'], ['endTime']],"},
      {"start_timer", "  startTimer(request: StartTimerRequest): Promise<string>;", "  start_timer: [['request']],"},
      {"resolve_recovery",
       "  resolveRecovery(promptId: string, choice: 'resume' | 'stopAtHeartbeat' | 'discard'): Promise<void>;",
       "  resolve_recovery: [['promptId'], ['choice']],"},
      {"get_entry", "  getEntry(entryId: string): Promise<EntryView | null>;", "  get_entry: [['entryId']],"},
      {"delete_entry", "  deleteEntry(entryId: string, unlockInvoiced?: boolean): Promise<void>;",
       "  delete_entry: [['entryId'], ['unlockInvoiced', false]],"},
      {"delete_client", "  deleteClient(clientId: string): Promise<'archived' | 'deleted'>;",
       "  delete_client: [['clientId']],"},
      {"accept_day_proposals",
       "  acceptDayProposals(dayOffset: number, choices: ProposalChoice[]): Promise<ProposalAcceptResult>;",
       "  accept_day_proposals: [['dayOffset'], ['choices']],"},
      {"open_main_window",
       "  openMainWindow(page?: 'heute' | 'eintraege' | 'berichte' | 'kunden' | 'einstellungen' | null, "
       "section?: string | null): Promise<void>;",
       "  open_main_window: [['page', null], ['section', null]],"},
      {"get_report", "  getReport(query: ReportQuery): Promise<Report>;", "  get_report: [['query']],"},
      // A row whose body comes later, typed by the records it will read and answer with.
      {"list_webhook_deliveries",
       "  listWebhookDeliveries(webhookId: string | null, limit?: number): Promise<WebhookDeliveryView[]>;",
       "  list_webhook_deliveries: [['webhookId'], ['limit', 50]],"},
  };
  for (const Case& c : cases) {
    const Written got = written_row(c.command);
    EXPECT_EQ(got.method, c.method) << c.command;
    EXPECT_EQ(got.keys, c.keys) << c.command;
  }
}

constexpr auto kDescribed = wrap::command(wrap::answer<std::vector<ipc::SavedFilter>>, wrap::state,
                                       wrap::arg<std::string>("entryId"), wrap::opt<std::int32_t>("limit", "50"),
                                       wrap::opt<ipc::PanelHoldReason>("reason", "null"),
                                       wrap::opt<tavo_core::Instant>("since"));

TEST(CommandDescription, TheInjectedStateIsNoArgumentOfThePage) {
  const Signature signature = kDescribed.signature();
  ASSERT_EQ(signature.args.size(), 4u);
  struct Expected {
    const char* key;
    const char* ts;
    const char* fallback;
  };
  const Expected expected[] = {
      {"entryId", "string", ""},
      // A page that leaves the key out sends a number in its place: the value is never null.
      {"limit", "number", "50"},
      {"reason", "'ime' | 'drag' | null", "null"},
      {"since", "string | null", ""},
  };
  for (std::size_t i = 0; i < signature.args.size(); ++i) {
    EXPECT_EQ(signature.args[i].key, expected[i].key);
    EXPECT_EQ(signature.args[i].ts.text(), expected[i].ts) << expected[i].key;
    EXPECT_EQ(signature.args[i].fallback, expected[i].fallback) << expected[i].key;
  }
  EXPECT_EQ(signature.result.text(), "SavedFilter[]");
  EXPECT_EQ(wrap::command(wrap::answer<void>).signature().result.text(), "void");
  EXPECT_EQ(wrap::command(wrap::free_answer("Catalog")).signature().result.text(), "Catalog");
}

// A body answers only with a value of the type its description names.
template <class C, class V>
concept Replies = requires(const C& command, const V& value) { command.reply(value); };
static_assert(Replies<decltype(kDescribed), std::vector<ipc::SavedFilter>>);
static_assert(!Replies<decltype(kDescribed), std::vector<ipc::EntryView>>);
static_assert(!Replies<decltype(kDescribed), std::string>);

constexpr auto kNamed = wrap::command(wrap::answer<std::string>);
constexpr auto kFlag = wrap::command(wrap::answer<bool>);

TEST(CommandDescription, TheReplyIsTheJsonOfTheNamedTypeOrTheHandlersText) {
  const Outcome none = kDescribed.reply(std::vector<ipc::SavedFilter>{});
  ASSERT_TRUE(none);
  EXPECT_EQ(none.value(), "[]");
  using Done = tavo_core::Result<std::vector<ipc::SavedFilter>, std::string>;
  const Outcome failed = kDescribed.reply(Done(tavo_core::err(std::string("store is closed"))));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "store is closed");
  const Outcome text = kNamed.reply(std::string("a\"b"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text.value(), R"("a\"b")");
  const Outcome flag = kFlag.reply(true);
  ASSERT_TRUE(flag);
  EXPECT_EQ(flag.value(), "true");
}

constexpr auto kDescribedStopAt = wrap::command(wrap::answer<void>, wrap::arg<std::string>("entryId"),
                                       wrap::arg<tavo_core::Instant>("endTime"), wrap::opt<bool>("force", "false"));

TEST(CommandDescription, ADecodeRejectsWithTheTextOfTheFirstArgumentThatFails) {
  struct Case {
    const char* args;
    bool bytes;
    const char* rejection;  // empty: decoded
  };
  const Case cases[] = {
      {R"({"entryId": "e1", "endTime": "2025-03-07T12:30:00Z"})", false, ""},
      {R"({"entryId": "e1", "endTime": "2025-03-07T12:30:00Z", "force": null})", false, ""},
      {R"({"endTime": "2025-03-07T12:30:00Z"})", false,
       "invalid args `entryId` for command `stop_timer_at`: command stop_timer_at missing required key entryId"},
      {R"({"entryId": 7})", false,
       "invalid args `entryId` for command `stop_timer_at`: invalid type: integer `7`, expected a string"},
      {R"({"entryId": "e1", "endTime": "2025-03-07T12:30:00Z", "force": "yes"})", false,
       "invalid args `force` for command `stop_timer_at`: invalid type: string \"yes\", expected a boolean"},
      {"[1, 2]", false,
       "invalid args `entryId` for command `stop_timer_at`: command stop_timer_at missing required key entryId"},
      {"", true,
       "invalid args `entryId` for command `stop_timer_at`: command stop_timer_at expected a value for key entryId "
       "but the IPC call used a bytes payload"},
  };
  const CommandEnv env;
  for (const Case& c : cases) {
    InvokeCall call{"stop_timer_at", c.args, c.bytes, "main", nullptr};
    auto decoded = wrap::decode(env, call, kDescribedStopAt);
    if (std::string_view(c.rejection).empty()) {
      ASSERT_TRUE(decoded) << c.args << ": " << decoded.error();
      auto& [entry_id, end_time, force] = decoded.value();
      EXPECT_EQ(entry_id, "e1");
      EXPECT_EQ(end_time, tavo_core::Instant::from_unix_millis(1741350600000));
      EXPECT_EQ(force, std::nullopt);
    } else {
      ASSERT_FALSE(decoded) << c.args;
      EXPECT_EQ(decoded.error(), c.rejection) << c.args;
    }
  }
}

}  // namespace
