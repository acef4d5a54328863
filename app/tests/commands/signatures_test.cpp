// The page's command table and method signatures, as written from command rows.
#include <gtest/gtest.h>

#include <string>

#include "tavo_app/commands/registry.hpp"
#include "tavo_app/commands/signatures.hpp"

using namespace tavo_app::commands;

namespace {

constexpr ArgSignature kOpenArgs[] = {{"page", "string | null", "null"}, {"section", "string | null", "null"}};
constexpr ArgSignature kStopAtArgs[] = {{"entryId", "string"}, {"endTime", "string"}};
constexpr ArgSignature kDeliveriesArgs[] = {{"webhookId", "string | null"}, {"limit", "number", "50"}};

constexpr CommandRow kSample[] = {
    {"get_snapshot", Executor::sync, kAllWindows, {{}, "AppSnapshot"}},
    {"open_main_window", Executor::dispatcher, kMain, {kOpenArgs, "void"}},
    {"stop_timer_at", Executor::blocking, kMain, {kStopAtArgs, "void"}},
    {"list_webhook_deliveries", Executor::blocking, kMain, {kDeliveriesArgs, "WebhookDeliveryView[]"}},
};

TEST(CommandSignatures, TableListsKeysAndTheDefaultsOfKeysThePageMayLeaveOut) {
  EXPECT_EQ(ts_command_table(kSample),
            "// Command name → argument keys, with the default of each key the page may leave out.\n"
            "export const COMMANDS = {\n"
            "  get_snapshot: [],\n"
            "  open_main_window: [['page', null], ['section', null]],\n"
            "  stop_timer_at: [['entryId'], ['endTime']],\n"
            "  list_webhook_deliveries: [['webhookId'], ['limit', 50]],\n"
            "} as const satisfies Record<string, readonly (readonly [string] | readonly [string, unknown])[]>;\n");
}

TEST(CommandSignatures, EachCommandHasOneTypedMethod) {
  EXPECT_EQ(ts_command_api(kSample),
            "// One method per command: its arguments in order, and what its promise gives.\n"
            "export interface CommandApi {\n"
            "  getSnapshot(): Promise<AppSnapshot>;\n"
            "  openMainWindow(page?: string | null, section?: string | null): Promise<void>;\n"
            "  stopTimerAt(entryId: string, endTime: string): Promise<void>;\n"
            "  listWebhookDeliveries(webhookId: string | null, limit?: number): Promise<WebhookDeliveryView[]>;\n"
            "}\n");
}

TEST(CommandSignatures, ResultsAreTheJsonValuesAnswered) {
  EXPECT_EQ(ts_command_results(kSample),
            "// The JSON value each command answers with.\n"
            "export interface CommandResults {\n"
            "  get_snapshot: AppSnapshot;\n"
            "  open_main_window: null;\n"
            "  stop_timer_at: null;\n"
            "  list_webhook_deliveries: WebhookDeliveryView[];\n"
            "}\n");
}

TEST(CommandSignatures, MethodNamesAreTheCommandNamesInCamelCase) {
  const std::pair<std::string, std::string> cases[] = {
      {"get_snapshot", "getSnapshot"},
      {"quit_app", "quitApp"},
      {"whats_new_from_swift", "whatsNewFromSwift"},
      {"panel_ready", "panelReady"},
      {"backup_status", "backupStatus"},
  };
  for (const auto& [command, method] : cases) EXPECT_EQ(camel_name(command), method);
}

// A command the page may call is typed: no argument or answer is left without a type.
TEST(CommandSignatures, EveryRowOfTheProgramIsTyped) {
  for (const auto& row : command_table()) {
    const std::string result = row.signature.result.text();
    EXPECT_FALSE(result.empty()) << row.name;
    EXPECT_EQ(result.find("unknown"), std::string::npos) << row.name;
    for (const auto& arg : row.signature.args) {
      EXPECT_FALSE(arg.key.empty()) << row.name;
      const std::string ts = arg.ts.text();
      EXPECT_FALSE(ts.empty()) << row.name << ' ' << arg.key;
      EXPECT_EQ(ts.find("unknown"), std::string::npos) << row.name << ' ' << arg.key;
    }
  }
}

}  // namespace
