#pragma once
// The cleaning of every text a phone supplies (device names, notes, project names) and of the
// desktop's own display name before it is stored, shown or sent: control characters and the
// invisible and bidirectional marks are dropped, at most `max_chars` characters are kept, and
// white space is trimmed from both ends of what was kept. Cannot fail; any thread.

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo_remote::companion {

std::string sanitize_label(std::string_view text, std::size_t max_chars, bool allow_newline);

}  // namespace zarvo_remote::companion
