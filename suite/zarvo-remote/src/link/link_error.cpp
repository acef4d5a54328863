#include "zarvo_remote/link/link_error.hpp"

#include <asio/error.hpp>

namespace zarvo_remote::link {

std::string LinkError::text() const {
  switch (kind) {
    case Kind::closed: return "connection closed";
    case Kind::timed_out: return "connection timed out";
    case Kind::frame_too_large: return "frame too large";
    case Kind::transport: return "transport error: " + detail;
  }
  return "transport error: " + detail;
}

LinkError link_error_from_io(const std::error_code& error) {
  if (error == asio::error::eof || error == std::errc::connection_reset || error == std::errc::broken_pipe ||
      error == asio::error::connection_reset || error == asio::error::broken_pipe) {
    return LinkError{LinkError::Kind::closed, {}};
  }
  return LinkError{LinkError::Kind::transport, error.message()};
}

}  // namespace zarvo_remote::link
