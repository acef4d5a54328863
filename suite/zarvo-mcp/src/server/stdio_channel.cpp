#include "server/stdio_channel.hpp"

#include <unistd.h>

#include <cerrno>

#include "protocol/json_text.hpp"
#include "server/dispatch.hpp"
#include "tavo_core/unicode.hpp"

namespace zarvo_mcp::server {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

StreamError os_error(int error) {
  const std::error_code code(error, std::generic_category());
  return StreamError{code, code.message()};
}

StreamError invalid_utf8() {
  return StreamError{std::make_error_code(std::errc::illegal_byte_sequence), "stream did not contain valid UTF-8"};
}

// The line without its line break, or a UTF-8 error.
tavo_core::Result<std::optional<std::string>, StreamError> checked(std::string line) {
  if (!tavo_core::unicode::is_valid_utf8(line)) return tavo_core::err(invalid_utf8());
  return std::optional<std::string>(std::move(line));
}

}  // namespace

tavo_core::Result<std::optional<std::string>, StreamError> LineReader::next() {
  for (;;) {
    const auto newline = buffer_.find('\n', scanned_);
    if (newline != std::string::npos) {
      std::string line;
      if (start_ == 0 && newline + 1 == buffer_.size()) {
        // The whole buffer is the line: it is handed over, not copied.
        line = std::move(buffer_);
        buffer_.clear();
        line.resize(newline);
      } else {
        line.assign(buffer_, start_, newline - start_);
        start_ = newline + 1;
      }
      scanned_ = start_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return checked(std::move(line));
    }
    if (start_ > 0) {
      buffer_.erase(0, start_);
      start_ = 0;
    }
    scanned_ = buffer_.size();
    if (ended_) {
      if (buffer_.empty()) return std::optional<std::string>();
      std::string line = std::move(buffer_);
      buffer_.clear();
      scanned_ = 0;
      return checked(std::move(line));
    }
    const std::size_t old_size = buffer_.size();
    buffer_.resize(old_size + kReadChunk);
    const ssize_t got = ::read(fd_, buffer_.data() + old_size, kReadChunk);
    if (got < 0) {
      buffer_.resize(old_size);
      if (errno == EINTR) continue;
      return tavo_core::err(os_error(errno));
    }
    buffer_.resize(old_size + static_cast<std::size_t>(got));
    if (got == 0) ended_ = true;
  }
}

tavo_core::Result<std::optional<std::string>, StreamError> StdioChannel::next_line() {
  if (!pending_.empty()) {
    std::string line = std::move(pending_.front());
    pending_.pop_front();
    return std::optional<std::string>(std::move(line));
  }
  return reader_.next();
}

tavo_core::Result<void, StreamError> StdioChannel::write_line(const std::string& text) {
  std::string line = text + "\n";
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(output_fd_, line.data() + written, line.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tavo_core::err(os_error(errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return tavo_core::ok;
}

std::optional<nlohmann::json> StdioChannel::request(std::string_view method, const nlohmann::json& params) {
  const std::string request_id = "zarvo-" + std::to_string(++counter_);
  const nlohmann::json message = {{"jsonrpc", "2.0"}, {"id", request_id}, {"method", method}, {"params", params}};
  if (auto sent = write_line(protocol::compact(message)); !sent) {
    stored_error_ = std::move(sent).error();
    return std::nullopt;
  }
  for (;;) {
    auto next = reader_.next();
    if (!next) {
      stored_error_ = std::move(next).error();
      return std::nullopt;
    }
    if (!*next) return std::nullopt;
    std::string& line = **next;
    auto parsed = protocol::parse_or_none(line);
    if (!parsed || parsed->is_array()) {
      pending_.push_back(std::move(line));
      continue;
    }
    if (!parsed->is_object()) continue;
    const auto id = parsed->find("id");
    const auto method_member = parsed->find("method");
    if (method_member != parsed->end()) {
      const bool named = method_member->is_string();
      if (named && id == parsed->end()) {
        // A notification: only a cancel ends the wait; its parameters are not looked at.
        if (method_member->get_ref<const std::string&>() != "notifications/cancelled") continue;
        if (method == "elicitation/create") return nlohmann::json{{"action", "cancel"}};
        return std::nullopt;
      }
      if (named && method_member->get_ref<const std::string&>() == "ping") {
        const nlohmann::json pong = {{"jsonrpc", "2.0"}, {"id", *id}, {"result", nlohmann::json::object()}};
        if (auto sent = write_line(protocol::compact(pong)); !sent) {
          stored_error_ = std::move(sent).error();
          return std::nullopt;
        }
        continue;
      }
      // Served by the loop once this request is settled.
      pending_.push_back(std::move(line));
      continue;
    }
    if (id != parsed->end() && id->is_string() && id->get_ref<const std::string&>() == request_id) {
      const auto result = parsed->find("result");
      if (result == parsed->end()) return std::nullopt;
      return *result;
    }
  }
}

ServeResult serve(int input_fd, int output_fd, const std::filesystem::path& container) {
  ServerState state{container};
  StdioChannel channel(input_fd, output_fd);
  for (;;) {
    auto next = channel.next_line();
    if (!next) return tavo_core::err(std::move(next).error());
    if (!*next) return tavo_core::ok;
    const std::string& line = **next;
    if (tavo_core::unicode::trim(line).empty()) continue;
    auto response = handle_line(state, line, channel);
    if (channel.stored_error()) return tavo_core::err(*channel.stored_error());
    if (!response) continue;
    if (auto sent = channel.write_line(*response); !sent) return tavo_core::err(std::move(sent).error());
  }
}

ServeResult serve_stdio(const std::filesystem::path& container) { return serve(STDIN_FILENO, STDOUT_FILENO, container); }

}  // namespace zarvo_mcp::server
