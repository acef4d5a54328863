#pragma once
// The short summary of a queued run's parameters that the consent prompt shows under the
// action's title.

#include <string>
#include <string_view>

namespace zarvo_graph {

// One line "key: value" per member of the JSON object, keys in ascending byte order, joined by
// "\n". A string member shows its text, any other member its compact JSON; control characters
// are dropped and each value keeps at most 120 characters. Text that is not a JSON object gives
// the empty text.
std::string describe_params(std::string_view params_json);

}  // namespace zarvo_graph
