#include "norr_plugin_updater/installer_command.hpp"

#include <fmt/format.h>

#include "tavo_core/unicode.hpp"

namespace norr_plugin_updater {

namespace {

std::vector<std::string> after_program(const std::vector<std::string>& relaunch_args) {
  if (relaunch_args.size() <= 1) return {};
  return {relaunch_args.begin() + 1, relaunch_args.end()};
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

void replace_quotes(std::string& text, std::string_view with) {
  std::string out;
  for (const char c : text) {
    if (c == '"') {
      out += with;
    } else {
      out += c;
    }
  }
  text = std::move(out);
}

}  // namespace

std::string nsis_quote(std::string_view argument) {
  const bool quoted = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out;
  if (quoted) out += '"';
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(quoted ? backslashes * 2 : backslashes, '\\');
  if (quoted) out += '"';
  return out;
}

std::string msi_property_quote(std::string_view argument) {
  std::string text = tavo_core::unicode::to_valid_utf8(argument);
  if (text.empty()) return "\"\"\"\"";
  if (text.find_first_of(" \"") == std::string::npos) return text;
  replace_quotes(text, "\"\"\"\"");
  const auto equals = text.find('=');
  if (text.front() == '-' && equals != std::string::npos)
    return fmt::format("{}=\"\"{}\"\"", text.substr(0, equals), text.substr(equals + 1));
  return fmt::format("\"\"{}\"\"", text);
}

InstallerCommand nsis_command(std::string installer_path, WindowsUpdateInstallMode mode, bool pass_relaunch_args,
                              const std::vector<std::string>& relaunch_args,
                              const std::vector<std::string>& installer_args) {
  std::vector<std::string> parameters;
  if (mode == WindowsUpdateInstallMode::quiet) parameters.emplace_back("/S");
  if (mode == WindowsUpdateInstallMode::passive) parameters.emplace_back("/P");
  parameters.emplace_back("/UPDATE");
  if (pass_relaunch_args) {
    if (mode != WindowsUpdateInstallMode::basicUi) parameters.emplace_back("/R");
    parameters.emplace_back("/ARGS");
    for (const auto& argument : after_program(relaunch_args)) parameters.push_back(nsis_quote(argument));
  }
  parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
  return InstallerCommand{std::move(installer_path), join(parameters)};
}

InstallerCommand msi_command(std::string_view package_path, WindowsUpdateInstallMode mode, bool pass_relaunch_args,
                             const std::vector<std::string>& relaunch_args,
                             const std::vector<std::string>& installer_args, std::optional<std::string> system_root) {
  std::vector<std::string> parameters{"/i", fmt::format("\"{}\"", package_path)};
  switch (mode) {
    case WindowsUpdateInstallMode::basicUi:
      parameters.emplace_back("/qb+");
      break;
    case WindowsUpdateInstallMode::quiet:
      parameters.emplace_back("/quiet");
      break;
    case WindowsUpdateInstallMode::passive:
      parameters.emplace_back("/passive");
      break;
  }
  parameters.emplace_back("/promptrestart");
  parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
  if (pass_relaunch_args) {
    parameters.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (const auto& argument : after_program(relaunch_args)) escaped.push_back(msi_property_quote(argument));
    parameters.push_back(fmt::format("LAUNCHAPPARGS=\"{}\"", join(escaped)));
  }
  std::string program = system_root && tavo_core::unicode::is_valid_utf8(*system_root)
                            ? fmt::format("{}\\System32\\msiexec.exe", *system_root)
                            : std::string("msiexec.exe");
  return InstallerCommand{std::move(program), join(parameters)};
}

}  // namespace norr_plugin_updater
