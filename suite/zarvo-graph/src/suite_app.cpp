#include "zarvo_graph/suite_app.hpp"

#include "tavo_core/unicode.hpp"

namespace zarvo_graph {

namespace {

constexpr std::array<std::string_view, 5> kAppIds = {"pelu", "tavo", "ranvo", "core", "vux"};
constexpr std::array<std::string_view, 5> kAppDebugNames = {"Pelu", "Tavo", "Ranvo", "Core", "Vux"};
constexpr std::array<std::string_view, 9> kEdgeWords = {"with",       "about",      "tracked_as",
                                                        "for",        "covers",     "billed_to",
                                                        "belongs_to", "draft_covers", "raised_in"};

constexpr std::string_view kUrnScheme = "zarvo:";

}  // namespace

std::optional<SuiteApp> SuiteApp::parse(std::string_view text) {
  for (SuiteApp app : kSuiteApps)
    if (app.id() == text) return app;
  return std::nullopt;
}

std::string_view SuiteApp::id() const { return kAppIds[value_]; }

std::optional<std::string_view> SuiteApp::install_name() const {
  switch (value_) {
    case Pelu: return "pelu";
    case Tavo: return "Tavo";
    case Ranvo: return "ranvo";
    case Core: return std::nullopt;
    case Vux: return "vux";
  }
  return std::nullopt;
}

std::string_view SuiteApp::debug_name() const { return kAppDebugNames[value_]; }

std::optional<SuiteUrn> SuiteUrn::parse(std::string_view text) {
  if (!text.starts_with(kUrnScheme)) return std::nullopt;
  const std::string_view body = text.substr(kUrnScheme.size());
  const std::size_t app_end = body.find('/');
  if (app_end == std::string_view::npos) return std::nullopt;
  const auto app = SuiteApp::parse(body.substr(0, app_end));
  if (!app) return std::nullopt;
  const std::size_t type_end = body.find('/', app_end + 1);
  if (type_end == std::string_view::npos) return std::nullopt;
  const std::string_view type = body.substr(app_end + 1, type_end - app_end - 1);
  const std::string_view id = body.substr(type_end + 1);
  if (type.empty() || id.empty()) return std::nullopt;
  return SuiteUrn{*app, std::string(type), tavo_core::unicode::to_lower(id)};
}

std::string SuiteUrn::to_string() const { return fmt::format("zarvo:{}/{}/{}", app.id(), type, id); }

std::optional<EdgeType> EdgeType::parse(std::string_view text) {
  for (std::size_t i = 0; i < kEdgeWords.size(); ++i)
    if (kEdgeWords[i] == text) return EdgeType(static_cast<Value>(i));
  return std::nullopt;
}

std::string_view EdgeType::text() const { return kEdgeWords[value_]; }

std::ostream& operator<<(std::ostream& out, SuiteApp app) { return out << app.id(); }
std::ostream& operator<<(std::ostream& out, const SuiteUrn& urn) { return out << urn.to_string(); }
std::ostream& operator<<(std::ostream& out, EdgeType type) { return out << type.text(); }

}  // namespace zarvo_graph
