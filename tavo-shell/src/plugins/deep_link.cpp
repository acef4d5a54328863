#include "tavo_shell/plugins/deep_link.hpp"

#include <algorithm>
#include <cctype>

#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_shell::deep_link {

namespace {

using tavo_core::unicode::ascii_lower;

}  // namespace

std::optional<std::string> link_from_args(const std::vector<std::string>& args, const std::vector<std::string>& schemes) {
  if (args.size() != 2) return std::nullopt;
  const std::string& arg = args[1];
  const auto colon = arg.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  const std::string scheme = ascii_lower(std::string_view(arg).substr(0, colon));
  // A scheme is a letter followed by letters, digits, "+", "-" or ".".
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  for (const auto& s : schemes) {
    if (ascii_lower(s) == scheme) return arg;
  }
  return std::nullopt;
}

DeepLinkPlugin::DeepLinkPlugin(std::vector<std::string> schemes, Handler handler)
    : schemes_(std::move(schemes)), handler_(std::move(handler)) {}

void DeepLinkPlugin::on_setup(App& app) { (void)handle_arguments(app, app.start_info().args); }

bool DeepLinkPlugin::handle_arguments(App& app, const std::vector<std::string>& args) {
  auto link = link_from_args(args, schemes_);
  if (!link) return false;
  tavo_core::log::debug("tavo_shell::deep_link", "link received");
  seen_.push_back(*link);
  if (handler_) handler_(app, {*link});
  return true;
}

}  // namespace tavo_shell::deep_link
