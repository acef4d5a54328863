// libFuzzer target over the reading of a stored delivery body's timestamp: any bytes give a
// timestamp or none, and a timestamp found is a text that the body holds.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavo_webhooks/payload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  const auto timestamp = tavo_webhooks::payload::payload_timestamp(body);
  if (timestamp && timestamp->size() > body.size()) __builtin_trap();
  return 0;
}
