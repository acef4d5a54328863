// zarvo-mcp: the suite's MCP server for AI clients on standard input and output. Its standard
// output carries the protocol alone, so logging goes to standard error.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/core_store/container.hpp"
#include "zarvo_mcp/agent_hook_emit.hpp"
#include "zarvo_mcp/remote/remote_command.hpp"
#include "zarvo_mcp/server/serve.hpp"
#include "zarvo_mcp/statusline.hpp"

namespace {

void install_logging() {
  const char* directives = std::getenv("ZARVO_MCP_LOG");
  auto filter = directives ? tavo_core::log::Filter::parse(directives) : std::nullopt;
  tavo_core::log::Pipeline pipeline;
  pipeline.filter = filter ? *filter : *tavo_core::log::Filter::parse("warn");
  pipeline.colour = false;
  pipeline.console = stderr;
  pipeline.console_target = true;
  tavo_core::log::install(std::move(pipeline));
}

int fail(std::string_view text) {
  std::fprintf(stderr, "zarvo-mcp: %.*s\n", static_cast<int>(text.size()), text.data());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A client that closes its end makes writes fail with a broken pipe instead of ending the
  // process, so the loop can end cleanly; nor may a status-line command that stops reading.
  std::signal(SIGPIPE, SIG_IGN);
  // The subcommands that AI coding tools run print only their own output and never log.
  if (argc > 1) {
    const std::string_view word = argv[1];
    const std::vector<std::string> rest(argv + 2, argv + argc);
    if (word == "statusline") {
      zarvo_mcp::statusline::run(rest);
      return 0;
    }
    if (word == "agent-hook-emit") return zarvo_mcp::agent_hooks::run_emit(rest);
  }
  install_logging();
  if (argc > 1 && tavo_core::unicode::is_valid_utf8(argv[1])) {
    const std::string_view word = argv[1];
    if (word == "-V" || word == "--version") {
      std::printf("zarvo-mcp %.*s\n", static_cast<int>(zarvo_mcp::server::kServerVersion.size()),
                  zarvo_mcp::server::kServerVersion.data());
      return 0;
    }
    if (word == "remote") return zarvo_mcp::remote::remote_command({argv + 2, argv + argc}, stdout, stderr);
  }
  auto container = zarvo_graph::core_store::container_dir();
  if (!container) return fail(container.error().message());
  tavo_core::log::debug("zarvo_mcp::server", "serving the suite container {}", container->string());
  auto served = zarvo_mcp::server::serve_stdio(*container);
  if (served || served.error().broken_pipe()) return 0;
  return fail(served.error().text);
}
