#pragma once
// The suite palette's search: what the main window's "Search and commands" finds in the other
// applications' search databases, with the contacts' presence. Any thread; it opens its own
// reader of the container.

#include <filesystem>
#include <string_view>
#include <vector>

#include "tavo_core/instant.hpp"
#include "zarvo_graph/error.hpp"
#include "zarvo_graph/suite_app.hpp"
#include "zarvo_graph/suite_search/hits.hpp"

namespace zarvo_mcp::suite_palette {

// The longest query searched, in characters; a longer one finds nothing without a read.
inline constexpr std::size_t kMaxQueryChars = 500;
inline constexpr std::uint64_t kSearchLimit = 3;
inline constexpr std::uint64_t kRecentLimit = 50;

// A blank query lists the newest nodes (50 per kind), any other searches (3 per kind); the
// caller's own application is left out, contact hits carry their presence as of `now`.
zarvo_graph::GraphResult<std::vector<zarvo_graph::suite_search::SuiteSearchHit>> search(
    const std::filesystem::path& container, zarvo_graph::SuiteApp caller, std::string_view query,
    const tavo_core::Instant& now);

}  // namespace zarvo_mcp::suite_palette
