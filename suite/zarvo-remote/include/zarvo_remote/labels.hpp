#pragma once
// The fixed byte strings of the companion protocol that every suite application and the phone
// use alike: they bind a handshake, a key hint or a sealed key to this protocol and version.

#include <string_view>

namespace zarvo_remote::labels {

inline constexpr std::string_view kPrologue = "zarvo-remote/v1";
inline constexpr std::string_view kHint = "zarvo-remote/v1/hint";
inline constexpr std::string_view kSeal = "zarvo-remote/v1/seal";

}  // namespace zarvo_remote::labels
