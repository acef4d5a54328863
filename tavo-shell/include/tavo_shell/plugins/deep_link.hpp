#pragma once
// Links of the application's own schemes ("tavo://..."): taken from the arguments of the
// first start and of a second start, and handed to one handler. The desktop learns the
// scheme from the x-scheme-handler entry of the application's .desktop file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tavo_shell/plugin.hpp"

namespace tavo_shell::deep_link {

// The link when the argument list (program path first) holds exactly one argument and it is
// a URL of one of the schemes (compared without regard to case).
std::optional<std::string> link_from_args(const std::vector<std::string>& args, const std::vector<std::string>& schemes);

class DeepLinkPlugin : public Plugin {
 public:
  using Handler = std::function<void(App&, const std::vector<std::string>& urls)>;
  DeepLinkPlugin(std::vector<std::string> schemes, Handler handler);

  std::string_view name() const override { return "deep-link"; }
  void on_setup(App& app) override;  // the link of the first start, if any

  // A second start's arguments; true when a link was taken from them (and handed on).
  bool handle_arguments(App& app, const std::vector<std::string>& args);
  // The links seen since start, oldest first.
  const std::vector<std::string>& current() const { return seen_; }
  const std::vector<std::string>& schemes() const { return schemes_; }

 private:
  std::vector<std::string> schemes_;
  Handler handler_;
  std::vector<std::string> seen_;
};

}  // namespace tavo_shell::deep_link
