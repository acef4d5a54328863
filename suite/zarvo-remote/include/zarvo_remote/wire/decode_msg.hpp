#pragma once
// Reads the JSON header of one received message into a Msg, in one pass: the tag is checked the
// moment it is read, wherever it stands; the other members are held until the variant is
// known. Pure; any thread.
//
// Refusals carry the reader's texts ("missing field `t` at line 1 column 2", "unknown variant
// `x`, expected one of `welcome`, ...", "invalid value: integer `4294967296`, expected u32",
// "trailing characters at line 1 column 12"); errors in the fields carry no position.

#include <cstdint>
#include <span>
#include <string>

#include "tavo_core/result.hpp"

#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::wire {

tavo_core::Result<Msg, std::string> decode_msg(std::span<const std::uint8_t> header);

}  // namespace zarvo_remote::wire
