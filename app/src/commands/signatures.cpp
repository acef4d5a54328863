#include "tavo_app/commands/signatures.hpp"

namespace tavo_app::commands {

std::string camel_name(std::string_view command) {
  std::string out;
  out.reserve(command.size());
  bool upper = false;
  for (const char c : command) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

std::string ts_command_table(std::span<const CommandRow> rows) {
  std::string out = "// Command name → argument keys, with the default of each key the page may leave out.\n"
                    "export const COMMANDS = {\n";
  for (const auto& row : rows) {
    out += "  ";
    out += row.name;
    out += ": [";
    for (std::size_t i = 0; i < row.signature.args.size(); ++i) {
      const auto& arg = row.signature.args[i];
      if (i > 0) out += ", ";
      out += "['";
      out += arg.key;
      out += '\'';
      if (!arg.fallback.empty()) {
        out += ", ";
        out += arg.fallback;
      }
      out += ']';
    }
    out += "],\n";
  }
  out += "} as const satisfies Record<string, readonly (readonly [string] | readonly [string, unknown])[]>;\n";
  return out;
}

std::string ts_command_api(std::span<const CommandRow> rows) {
  std::string out = "// One method per command: its arguments in order, and what its promise gives.\n"
                    "export interface CommandApi {\n";
  for (const auto& row : rows) {
    out += "  " + camel_name(row.name) + '(';
    for (std::size_t i = 0; i < row.signature.args.size(); ++i) {
      const auto& arg = row.signature.args[i];
      if (i > 0) out += ", ";
      out += arg.key;
      if (!arg.fallback.empty()) out += '?';
      out += ": ";
      out += arg.ts.text();
    }
    out += "): Promise<";
    out += row.signature.result.text();
    out += ">;\n";
  }
  out += "}\n";
  return out;
}

std::string ts_command_results(std::span<const CommandRow> rows) {
  std::string out = "// The JSON value each command answers with.\n"
                    "export interface CommandResults {\n";
  for (const auto& row : rows) {
    out += "  ";
    out += row.name;
    out += ": ";
    const std::string result = row.signature.result.text();
    out += result == "void" ? std::string("null") : result;
    out += ";\n";
  }
  out += "}\n";
  return out;
}

}  // namespace tavo_app::commands
