#include "zarvo_mcp/setup/installer/installer.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "setup/installer/toml_lines.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/json_reader.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/random_uuid.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/json_writer.hpp"
#include "zarvo_mcp/setup/prepare.hpp"

namespace zarvo_mcp::setup::installer {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kLogTarget = "zarvo_mcp::setup::installer";
constexpr std::string_view kBackupSuffix = ".zarvo-backup";
constexpr std::string_view kServersTable = "mcp_servers";

using Json = tavo_core::json_reader::Tree;

bool is_codex(McpClient client) { return client == McpClient::Codex; }

std::string_view servers_key(McpClient client) { return client == McpClient::VsCode ? "servers" : "mcpServers"; }

bool entry_has_type(McpClient client) { return client == McpClient::ClaudeCode || client == McpClient::VsCode; }

bool exists_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool is_folder_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file's text; none when it is missing. Bytes that are not UTF-8 are a read failure.
tavo_core::Result<std::optional<std::string>, std::error_code> read_text(const fs::path& path) {
  auto bytes = tavo_core::file_io::read_file(path);
  if (!bytes) {
    if (bytes.error() == std::errc::no_such_file_or_directory) return std::optional<std::string>{};
    return tavo_core::err(bytes.error());
  }
  if (!tavo_core::unicode::is_valid_utf8(*bytes)) return tavo_core::err(std::make_error_code(std::errc::illegal_byte_sequence));
  return std::optional<std::string>(std::move(*bytes));
}

// Split at line feeds; the piece after the last one is a line too.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const auto feed = text.find('\n');
    lines.push_back(text.substr(0, feed));
    if (feed == std::string_view::npos) return lines;
    text.remove_prefix(feed + 1);
  }
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(lines[i]);
  }
  return text;
}

bool is_blank_line(std::string_view line) { return tavo_core::unicode::trim(line).empty(); }

// ---- Codex ------------------------------------------------------------------------------

bool starts_with_path(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  if (path.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (path[i] != prefix[i]) return false;
  return true;
}

std::vector<std::string> server_path(std::string_view name) { return {std::string(kServersTable), std::string(name)}; }

// Each line of the file with the full path it defines: a header's table, a key's table plus key.
struct TomlDefinitions {
  std::vector<std::string_view> lines;
  std::vector<toml::Line> read;
  std::vector<std::vector<std::string>> full_paths;
};

TomlDefinitions toml_definitions(std::string_view text) {
  TomlDefinitions definitions;
  definitions.lines = split_lines(text);
  definitions.read = toml::read_lines(definitions.lines);
  std::vector<std::string> table;
  for (const auto& line : definitions.read) {
    std::vector<std::string> full;
    if (line.kind == toml::Line::Kind::Header || line.kind == toml::Line::Kind::ArrayHeader) {
      table = line.path;
      full = line.path;
    } else if (line.kind == toml::Line::Kind::Key) {
      full = table;
      full.insert(full.end(), line.path.begin(), line.path.end());
    }
    definitions.full_paths.push_back(std::move(full));
  }
  return definitions;
}

bool codex_defines(std::string_view text, std::string_view name) {
  const auto definitions = toml_definitions(text);
  const auto wanted = server_path(name);
  for (std::size_t i = 0; i < definitions.read.size(); ++i) {
    const auto kind = definitions.read[i].kind;
    if ((kind == toml::Line::Kind::Header || kind == toml::Line::Kind::Key) &&
        starts_with_path(definitions.full_paths[i], wanted))
      return true;
  }
  return false;
}

// A command value as written after "=": a basic string with its escapes, a literal string, or
// the text itself.
std::string toml_value_text(std::string_view value) {
  if (value.empty()) return {};
  if (value.front() == '\'') {
    const auto close = value.find('\'', 1);
    return std::string(value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  if (value.front() != '"') return std::string(value);
  std::string out;
  for (std::size_t at = 1; at < value.size(); ++at) {
    const char c = value[at];
    if (c == '"') break;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++at >= value.size()) break;
    switch (value[at]) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        const std::string_view digits = value.substr(at + 1, 4);
        at += 4;
        if (digits.size() != 4) break;
        std::uint32_t code = 0;
        bool valid = true;
        for (char h : digits) {
          const int v = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
          if (v < 0) valid = false;
          code = code * 16 + static_cast<std::uint32_t>(v < 0 ? 0 : v);
        }
        if (!valid || (code >= 0xD800 && code <= 0xDFFF)) break;
        tavo_core::unicode::append_utf8(out, code);
        break;
      }
      default: out.push_back(value[at]);
    }
  }
  return out;
}

std::optional<std::string> codex_command(std::string_view text, std::string_view name) {
  const auto definitions = toml_definitions(text);
  auto wanted = server_path(name);
  wanted.emplace_back("command");
  for (std::size_t i = 0; i < definitions.read.size(); ++i) {
    if (definitions.read[i].kind == toml::Line::Kind::Key && definitions.full_paths[i] == wanted)
      return toml_value_text(tavo_core::unicode::trim(definitions.read[i].value));
  }
  return std::nullopt;
}

struct TomlRemoval {
  std::vector<std::string_view> kept;
  bool removed = false;
};

// Drops every definition of the named servers: their tables and subtables up to the next
// header, and their keys written elsewhere (dotted, or under [mcp_servers]). A definition that
// goes on over several lines, or all servers in one inline value, cannot be taken out line by
// line: Malformed, so the file is never left with a second definition.
tavo_core::Result<TomlRemoval, SetupError> remove_toml_sections(std::string_view text,
                                                                const std::vector<std::string>& names) {
  const auto definitions = toml_definitions(text);
  const std::vector<std::string> servers{std::string(kServersTable)};
  auto matches = [&](const std::vector<std::string>& path) {
    for (const auto& name : names)
      if (starts_with_path(path, server_path(name))) return true;
    return false;
  };
  TomlRemoval removal;
  bool skipping = false;
  for (std::size_t i = 0; i < definitions.lines.size(); ++i) {
    const auto& line = definitions.read[i];
    const auto& full = definitions.full_paths[i];
    if (line.kind == toml::Line::Kind::Header) {
      skipping = matches(full);
      removal.removed = removal.removed || skipping;
      if (!skipping) removal.kept.push_back(definitions.lines[i]);
      continue;
    }
    if (line.kind == toml::Line::Kind::ArrayHeader) {
      skipping = false;
      removal.kept.push_back(definitions.lines[i]);
      continue;
    }
    if (skipping) continue;
    if (line.kind == toml::Line::Kind::Key && (matches(full) || full == servers)) {
      if (line.spans_lines || full == servers) return tavo_core::err(SetupError::of(SetupError::Kind::Malformed));
      removal.removed = true;
      continue;
    }
    removal.kept.push_back(definitions.lines[i]);
  }
  return removal;
}

void drop_trailing_blank_lines(std::vector<std::string_view>& lines) {
  while (!lines.empty() && is_blank_line(lines.back())) lines.pop_back();
}

std::vector<std::string> toml_section(const McpServerSpec& spec) {
  std::vector<std::string> lines;
  lines.push_back("[" + std::string(kServersTable) + "." + toml_key(spec.name) + "]");
  lines.push_back("command = " + toml_string(spec.command));
  if (!spec.args.empty()) {
    std::string args = "args = [";
    for (std::size_t i = 0; i < spec.args.size(); ++i) args += (i ? ", " : "") + toml_string(spec.args[i]);
    lines.push_back(args + "]");
  }
  if (!spec.env.empty()) {
    std::string env = "env = { ";
    const auto entries = toml_env_entries(spec.env);
    for (std::size_t i = 0; i < entries.size(); ++i) env += (i ? ", " : "") + entries[i];
    lines.push_back(env + " }");
  }
  return lines;
}

// ---- JSON clients -------------------------------------------------------------------------

// The document: an empty object for no content or white space only; Malformed for anything
// that is not a JSON object.
tavo_core::Result<Json, SetupError> json_document(const std::optional<std::string>& content) {
  if (!content || is_blank_line(*content)) return Json::object();
  auto tree = tavo_core::json_reader::read(*content);
  if (!tree || !tree->is_object()) return tavo_core::err(SetupError::of(SetupError::Kind::Malformed));
  return std::move(*tree);
}

std::string json_text(const Json& document) { return zarvo_graph::json_to_string(document, zarvo_graph::kPretty) + "\n"; }

Json json_entry(const McpServerSpec& spec, McpClient client) {
  Json entry = Json::object();
  entry["command"] = spec.command;
  if (entry_has_type(client)) entry["type"] = "stdio";
  if (!spec.args.empty()) entry["args"] = spec.args;
  if (!spec.env.empty()) {
    Json env = Json::object();
    for (const auto& [key, value] : spec.env) env[key] = value;
    entry["env"] = std::move(env);
  }
  return entry;
}

// ---- writing --------------------------------------------------------------------------------

tavo_core::file_io::AtomicWrite synced_write() {
  tavo_core::file_io::AtomicWrite how;
  how.temporary_name = [](const std::string& file_name) {
    return "." + tavo_core::unicode::to_valid_utf8(file_name) + "." + tavo_core::random_uuid_digits() + ".tmp";
  };
  how.flush = true;
  return how;
}

// The content the change replaces, beside the file, readable by no more users than the file.
void write_backup(const fs::path& file, std::string_view old_content) {
  auto how = synced_write();
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) how.mode = info.st_mode & 07777;
  fs::path backup = file;
  backup += kBackupSuffix;
  if (auto written = tavo_core::file_io::write_atomically(backup, old_content, how); !written)
    tavo_core::log::warn(kLogTarget, "MCP config backup not written: {}", written.error().message());
}

// From the file's content (none: no file) to the content to write, or none to leave it.
using ContentEdit = std::function<tavo_core::Result<std::optional<std::string>, SetupError>(const std::optional<std::string>&)>;

// Reads, edits and replaces the file, keeping a backup of what it replaces. When the client saved
// the file between the read and the rename, the edit is made again on its content (three rounds).
tavo_core::Result<void, SetupError> write_config(const fs::path& file, const ContentEdit& edit) {
  if (const auto folder = file.parent_path(); !folder.empty()) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return tavo_core::err(SetupError::from_io(error));
  }
  std::optional<SetupError> refused;
  auto edited = tavo_core::file_io::edit_file(
      file,
      [&](const std::optional<std::string>& bytes) -> std::optional<std::string> {
        refused.reset();
        if (bytes && !tavo_core::unicode::is_valid_utf8(*bytes)) {
          refused = SetupError::from_io(std::make_error_code(std::errc::illegal_byte_sequence));
          return std::nullopt;
        }
        auto next = edit(bytes);
        if (!next) {
          refused = next.error();
          return std::nullopt;
        }
        if (*next && bytes && **next != *bytes) write_backup(file, *bytes);
        return *next;
      },
      synced_write());
  if (refused) return tavo_core::err(*refused);
  if (!edited) return tavo_core::err(SetupError::from_io(edited.error()));
  return tavo_core::ok;
}

// Path components with "/" and "\" both separators; a leading separator is a component of its own.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  if (!text.empty() && (text.front() == '/' || text.front() == '\\')) parts.emplace_back("/");
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '/' || text[i] == '\\') {
      if (i > start) parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace

std::string_view client_label(McpClient client) {
  switch (client) {
    case McpClient::ClaudeDesktop: return "Claude Desktop";
    case McpClient::ClaudeCode: return "Claude Code";
    case McpClient::Cursor: return "Cursor";
    case McpClient::Codex: return "Codex";
    case McpClient::VsCode: return "VS Code";
    case McpClient::Windsurf: return "Windsurf";
  }
  return "Claude Desktop";
}

McpServerSpec McpServerSpec::make(std::string name, const fs::path& command) {
  return McpServerSpec{std::move(name), tavo_core::unicode::to_valid_utf8(command.string())};
}

std::optional<fs::path> find_claude_desktop_package(const fs::path& local_dir) {
  std::error_code error;
  fs::directory_iterator entries(local_dir / "Packages", error);
  if (error) return std::nullopt;
  for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return std::nullopt;
    const std::string name = tavo_core::unicode::to_valid_utf8(it->path().filename().string());
    if (name.size() >= 7 && name.starts_with("Claude_")) return it->path();
  }
  return std::nullopt;
}

fs::path config_path(McpClient client, const Environment& environment) {
  switch (client) {
    case McpClient::ClaudeDesktop: {
      if (auto package = find_claude_desktop_package(environment.local_dir)) {
        const auto packaged = *package / "LocalCache" / "Roaming" / "Claude" / "claude_desktop_config.json";
        if (exists_following_links(packaged)) return packaged;
      }
      return environment.roaming_dir / "Claude" / "claude_desktop_config.json";
    }
    case McpClient::ClaudeCode: return environment.claude_config_dir.value_or(environment.home) / ".claude.json";
    case McpClient::Cursor: return environment.home / ".cursor" / "mcp.json";
    case McpClient::Codex: return environment.codex_home.value_or(environment.home / ".codex") / "config.toml";
    case McpClient::VsCode: return environment.roaming_dir / "Code" / "User" / "mcp.json";
    case McpClient::Windsurf: return environment.home / ".codeium" / "windsurf" / "mcp_config.json";
  }
  return {};
}

bool client_detected(McpClient client, const Environment& environment) {
  if (exists_following_links(config_path(client, environment))) return true;
  switch (client) {
    case McpClient::ClaudeDesktop:
      return is_folder_following_links(environment.roaming_dir / "Claude") ||
             is_folder_following_links(environment.local_dir / "AnthropicClaude") ||
             find_claude_desktop_package(environment.local_dir).has_value();
    case McpClient::ClaudeCode:
      return is_folder_following_links(environment.home / ".claude") || environment.find_on_path("claude");
    case McpClient::Cursor:
      return is_folder_following_links(environment.home / ".cursor") || environment.find_on_path("cursor");
    case McpClient::Codex:
      return is_folder_following_links(environment.codex_home.value_or(environment.home / ".codex")) ||
             environment.find_on_path("codex");
    case McpClient::VsCode:
      return is_folder_following_links(environment.roaming_dir / "Code") || environment.find_on_path("code");
    case McpClient::Windsurf:
      return is_folder_following_links(environment.home / ".codeium" / "windsurf") || environment.find_on_path("windsurf");
  }
  return false;
}

bool is_installed(const Environment& environment, std::string_view name, McpClient client) {
  auto content = read_text(config_path(client, environment));
  if (!content || !*content) return false;
  if (is_codex(client)) return codex_defines(**content, name);
  auto tree = tavo_core::json_reader::read(**content);
  if (!tree || !tree->is_object()) return false;
  const auto servers = tree->find(servers_key(client));
  return servers != tree->end() && servers->is_object() && servers->contains(name);
}

std::optional<std::string> configured_command(const Environment& environment, std::string_view name, McpClient client) {
  auto content = read_text(config_path(client, environment));
  if (!content || !*content) return std::nullopt;
  if (is_codex(client)) return codex_command(**content, name);
  auto tree = tavo_core::json_reader::read(**content);
  if (!tree || !tree->is_object()) return std::nullopt;
  const auto servers = tree->find(servers_key(client));
  if (servers == tree->end() || !servers->is_object()) return std::nullopt;
  const auto entry = servers->find(name);
  if (entry == servers->end() || !entry->is_object()) return std::nullopt;
  const auto command = entry->find("command");
  if (command == entry->end() || !command->is_string()) return std::nullopt;
  return command->get<std::string>();
}

tavo_core::Result<void, SetupError> install(const Environment& environment, const McpServerSpec& spec, McpClient client,
                                            const std::vector<std::string>& legacy_names) {
  const auto file = config_path(client, environment);
  auto codex_edit = [&](const std::optional<std::string>& content) -> tavo_core::Result<std::optional<std::string>, SetupError> {
    std::vector<std::string> names{spec.name};
    names.insert(names.end(), legacy_names.begin(), legacy_names.end());
    const std::string text = content.value_or("");
    TAVO_ASSIGN_OR_RETURN(auto removal, remove_toml_sections(text, names));
    drop_trailing_blank_lines(removal.kept);
    const auto section = toml_section(spec);
    std::vector<std::string_view> lines = removal.kept;
    if (!lines.empty()) lines.emplace_back();
    lines.insert(lines.end(), section.begin(), section.end());
    return std::optional<std::string>(join_lines(lines) + "\n");
  };
  auto json_edit = [&](const std::optional<std::string>& content) -> tavo_core::Result<std::optional<std::string>, SetupError> {
    TAVO_ASSIGN_OR_RETURN(auto document, json_document(content));
    const std::string key(servers_key(client));
    Json servers = document.contains(key) && document[key].is_object() ? std::move(document[key]) : Json::object();
    for (const auto& legacy : legacy_names)
      if (legacy != spec.name) servers.erase(legacy);
    servers[spec.name] = json_entry(spec, client);
    document[key] = std::move(servers);
    return std::optional<std::string>(json_text(document));
  };
  TAVO_TRY(is_codex(client) ? write_config(file, codex_edit) : write_config(file, json_edit));
  tavo_core::log::info(kLogTarget, "MCP config entry {} written for {}", spec.name, client_label(client));
  return tavo_core::ok;
}

tavo_core::Result<bool, SetupError> uninstall(const Environment& environment, std::string_view name, McpClient client) {
  const auto file = config_path(client, environment);
  bool removed = false;
  auto edit = [&](const std::optional<std::string>& content) -> tavo_core::Result<std::optional<std::string>, SetupError> {
    removed = false;
    if (!content) return std::optional<std::string>{};
    if (is_codex(client)) {
      TAVO_ASSIGN_OR_RETURN(auto removal, remove_toml_sections(*content, {std::string(name)}));
      if (!removal.removed) return std::optional<std::string>{};
      removed = true;
      drop_trailing_blank_lines(removal.kept);
      return std::optional<std::string>(removal.kept.empty() ? std::string() : join_lines(removal.kept) + "\n");
    }
    if (is_blank_line(*content)) return std::optional<std::string>{};
    TAVO_ASSIGN_OR_RETURN(auto document, json_document(content));
    const std::string key(servers_key(client));
    if (!document.contains(key) || !document[key].is_object() || document[key].erase(std::string(name)) == 0)
      return std::optional<std::string>{};
    removed = true;
    return std::optional<std::string>(json_text(document));
  };
  TAVO_TRY(write_config(file, edit));
  if (removed) tavo_core::log::info(kLogTarget, "MCP config entry {} removed for {}", name, client_label(client));
  return removed;
}

bool is_managed_command(std::string_view command, const std::optional<fs::path>& shipped,
                        const std::optional<fs::path>& runtime_folder) {
  const auto configured = components(command);
  if (runtime_folder) {
    const std::string folder_text = runtime_folder->string();
    const auto folder = components(folder_text);
    if (configured.size() > folder.size() && std::equal(folder.begin(), folder.end(), configured.begin())) return false;
  }
  for (std::string_view bundle : {"/pelu.app/Contents/Resources/zarvo-mcp", "/tavo.app/Contents/Resources/zarvo-mcp",
                                  "/ranvo.app/Contents/Resources/zarvo-mcp", ".app/Contents/MacOS/zarvo-mcp"})
    if (command.ends_with(bundle)) return true;
  if (shipped) {
    const std::string shipped_text = shipped->string();
    if (components(shipped_text) == configured) return true;
  }
  const auto slash = command.find_last_of("/\\");
  const std::string file_name = ascii_lower(slash == std::string_view::npos ? command : command.substr(slash + 1));
  if (file_name == "pelu-mcp.exe" || file_name == "pelu-mcp") return true;
  return file_name == "zarvo-mcp" && is_appimage_mount_path(command);
}

tavo_core::Result<std::vector<McpClient>, SetupError> refresh_registrations(const Environment& environment,
                                                                            const McpServerSpec& spec,
                                                                            const std::vector<McpClient>& clients,
                                                                            const std::optional<fs::path>& shipped) {
  std::vector<McpClient> repointed;
  const std::optional<fs::path> runtime_folder = fs::path(spec.command).parent_path();
  for (const auto client : clients) {
    const auto command = configured_command(environment, spec.name, client);
    if (!command || *command == spec.command) continue;
    if (!is_managed_command(*command, shipped, runtime_folder)) continue;
    TAVO_TRY(install(environment, spec, client, {"pelu"}));
    repointed.push_back(client);
  }
  return repointed;
}

std::string toml_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
          out += escaped;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string toml_key(std::string_view text) {
  const bool bare = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  return bare ? std::string(text) : toml_string(text);
}

std::vector<std::string> toml_env_entries(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (const auto& [key, value] : env) entries.push_back(toml_key(key) + " = " + toml_string(value));
  return entries;
}

}  // namespace zarvo_mcp::setup::installer
