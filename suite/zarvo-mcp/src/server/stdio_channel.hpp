#pragma once
// The server's end of the stdio connection: lines in, lines out, and the requests the server
// itself sends to the client while a handler waits.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "protocol/client_channel.hpp"
#include "zarvo_mcp/server/serve.hpp"

namespace zarvo_mcp::server {

// Whole lines from a descriptor, without their "\n" or "\r\n"; a last line without a line
// break counts as a line.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // A line, nothing at the end of input, or the read error (also for a line that is no UTF-8).
  tavo_core::Result<std::optional<std::string>, StreamError> next();

 private:
  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;    // where the next line begins
  std::size_t scanned_ = 0;  // searched for a line feed up to here
  bool ended_ = false;
};

class StdioChannel final : public protocol::ClientChannel {
 public:
  StdioChannel(int input_fd, int output_fd) : reader_(input_fd), output_fd_(output_fd) {}

  // The oldest line kept while a request waited, else the next from the input.
  tavo_core::Result<std::optional<std::string>, StreamError> next_line();
  // The text and a line break, then flushed.
  tavo_core::Result<void, StreamError> write_line(const std::string& text);

  std::optional<nlohmann::json> request(std::string_view method, const nlohmann::json& params) override;

  // The first I/O error met inside a request, which ends the loop after the current message.
  const std::optional<StreamError>& stored_error() const { return stored_error_; }

 private:
  LineReader reader_;
  int output_fd_;
  std::deque<std::string> pending_;
  std::uint64_t counter_ = 0;
  std::optional<StreamError> stored_error_;
};

}  // namespace zarvo_mcp::server
