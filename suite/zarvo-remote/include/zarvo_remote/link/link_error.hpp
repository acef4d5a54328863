#pragma once
// The errors of the frame layer under the companion's channel, and the frame's size limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace zarvo_remote::link {

// The largest frame body: 65,535 bytes of ciphertext and room for the opening exchange.
inline constexpr std::size_t kMaxFrameBody = 65'791;

struct LinkError {
  enum class Kind : std::uint8_t { closed, timed_out, frame_too_large, transport };
  Kind kind = Kind::closed;
  std::string detail;  // the I/O error's text, for transport

  // "connection closed", "connection timed out", "frame too large", "transport error: {}".
  std::string text() const;
  bool operator==(const LinkError&) const = default;
};

// A reset, a broken pipe or an end of the stream is closed; any other error is transport.
LinkError link_error_from_io(const std::error_code& error);

}  // namespace zarvo_remote::link
