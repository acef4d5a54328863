#include "zarvo_graph/suite_app.hpp"

#include <unicode/ucasemap.h>

#include <memory>

namespace zarvo_graph {

namespace {

constexpr std::array<std::string_view, 5> kAppIds = {"pelu", "tavo", "ranvo", "core", "vux"};
constexpr std::array<std::string_view, 5> kAppDebugNames = {"Pelu", "Tavo", "Ranvo", "Core", "Vux"};
constexpr std::array<std::string_view, 9> kEdgeWords = {"with",       "about",      "tracked_as",
                                                        "for",        "covers",     "billed_to",
                                                        "belongs_to", "draft_covers", "raised_in"};

constexpr std::string_view kUrnScheme = "zarvo:";

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// Full Unicode lower-casing (context-sensitive, one character may become several) with the
// root locale, so the result does not depend on the user's language.
std::string lower_case(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  if (U_FAILURE(status)) return std::string(text);
  std::string out(text.size() + 16, '\0');
  for (int pass = 0; pass < 2; ++pass) {
    status = U_ZERO_ERROR;
    const int32_t length = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                                static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::string(text);
}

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
  return SuiteUrn{*app, std::string(type), lower_case(id)};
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
