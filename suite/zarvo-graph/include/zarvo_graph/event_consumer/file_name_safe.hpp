#pragma once
// A consumer name made safe for a file name, as the event-log cursor files are named.

#include <string>
#include <string_view>

namespace zarvo_graph::event_consumer {

// ASCII letters, digits, "-", "." and "_" stay; every other character (also each non-ASCII
// character, whatever its UTF-8 length) becomes one "_".
std::string file_name_safe(std::string_view text);

}  // namespace zarvo_graph::event_consumer
