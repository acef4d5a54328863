#pragma once
// The text forms of the suite vocabulary as the store's SQL binds and reads them.

#include <optional>
#include <string>
#include <string_view>

#include "zarvo_graph/suite_app.hpp"

namespace zarvo_graph::detail {

inline std::string app_word(SuiteApp app) { return std::string(app.id()); }
inline std::optional<SuiteApp> parse_app(std::string_view text) { return SuiteApp::parse(text); }
inline std::string urn_text(const SuiteUrn& urn) { return urn.to_string(); }
inline std::optional<SuiteUrn> parse_urn(std::string_view text) { return SuiteUrn::parse(text); }
inline std::string edge_word(EdgeType type) { return std::string(type.text()); }

}  // namespace zarvo_graph::detail
