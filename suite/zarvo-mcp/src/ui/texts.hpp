#pragma once
// The views' texts as built into the program from suite/zarvo-mcp/ui/.

#include <string_view>

namespace zarvo_mcp::ui::texts {

std::string_view page_template();
std::string_view common_css();
std::string_view common_js();
std::string_view search_results_js();
std::string_view meeting_recap_js();
std::string_view time_entries_js();

}  // namespace zarvo_mcp::ui::texts
