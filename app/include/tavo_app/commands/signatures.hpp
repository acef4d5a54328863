#pragma once
// The page's side of the command rows, as TypeScript text: the table of argument keys its
// command object is built from, and one typed method per command. Written by the wire types
// generator from the rows' signatures.

#include <span>
#include <string>
#include <string_view>

#include "tavo_app/commands/registry.hpp"

namespace tavo_app::commands {

// "stop_timer_at" → "stopTimerAt": the page's method name of a command.
std::string camel_name(std::string_view command);

// `export const COMMANDS = { name: [['key'], ['key', default]], ... }`, in the rows' order.
std::string ts_command_table(std::span<const CommandRow> rows);

// `export interface CommandApi { method(key: type, key?: type): Promise<result>; ... }`.
std::string ts_command_api(std::span<const CommandRow> rows);

// `export interface CommandResults { name: result; ... }`: the JSON value each command answers
// with, keyed by command name ("null" where the method gives void), for code that answers in the
// native side's place.
std::string ts_command_results(std::span<const CommandRow> rows);

}  // namespace tavo_app::commands
