#pragma once
// Writes one message body: N as four bytes big-endian, N bytes of compact JSON (the tag first,
// then every field in its fixed order, absent optional values as null, empty lists as []),
// then the tail as it is. Cannot fail; any thread.

#include <cstdint>
#include <span>

#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::wire {

// `tail` is empty for every message but chunk and catalog_part.
Bytes encode_message(const Msg& message, std::span<const std::uint8_t> tail = {});

}  // namespace zarvo_remote::wire
