// Message headers as a phone may send them: whatever the bytes, decoding returns a message or a
// refusal, and a decoded message encodes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "zarvo_remote/wire/decode_msg.hpp"
#include "zarvo_remote/wire/encode_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto message = zarvo_remote::wire::decode_msg(std::span<const std::uint8_t>(data, size));
  if (!message) return 0;
  const auto body = zarvo_remote::wire::encode_message(*message);
  auto back = zarvo_remote::wire::decode_msg(std::span<const std::uint8_t>(body).subspan(4));
  if (!back || !(*back == *message)) std::abort();
  return 0;
}
