#pragma once
// The one error of the MCP set-up: staging the server into the runtime folder, editing the AI
// clients' configuration files and the application's own checks before it calls them. Its
// English texts go into log lines and, for most kinds, to the user as they are.

#include <string>
#include <system_error>

namespace zarvo_mcp::setup {

struct SetupError {
  enum class Kind { Malformed, NotShipped, InvalidRuntimeVersion, Lock, ContainerUnavailable, HomeUnavailable, Io };
  Kind kind = Kind::Io;
  // Io only: the operating system's error, or the text of a check that failed.
  std::error_code io{};
  std::string io_text{};

  static SetupError of(Kind kind) { return SetupError{kind}; }
  static SetupError from_io(std::error_code error) { return SetupError{Kind::Io, error}; }
  static SetupError from_io_text(std::string text) { return SetupError{Kind::Io, {}, std::move(text)}; }

  // "Couldn't add the server: <the I/O error's own text>" for Io; the fixed text of the others.
  std::string text() const;

  friend bool operator==(const SetupError&, const SetupError&) = default;
};

}  // namespace zarvo_mcp::setup
