#pragma once
// The vocabulary every suite file, queue row, registry entry and node identifier shares: the
// suite's applications, node URNs "zarvo:<app>/<type>/<id>" and the edge types of the graph.

#include <fmt/core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace zarvo_graph {

// One application of the suite. The numeric value orders every per-application table.
class SuiteApp {
 public:
  enum Value : std::uint8_t { Pelu = 0, Tavo = 1, Ranvo = 2, Core = 3, Vux = 4 };

  constexpr SuiteApp(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }  // NOLINT(google-explicit-constructor)

  // The application whose id equals the text byte for byte; nothing otherwise.
  static std::optional<SuiteApp> parse(std::string_view text);

  // The wire form: "pelu", "tavo", "ranvo", "core", "vux".
  std::string_view id() const;
  // The folder or bundle name of its installs ("Tavo" for this application); nothing for Core.
  std::optional<std::string_view> install_name() const;
  // The variant name, for example "Tavo".
  std::string_view debug_name() const;
  constexpr std::uint8_t value() const { return value_; }

 private:
  Value value_;
};

inline constexpr std::array<SuiteApp, 5> kSuiteApps = {SuiteApp::Pelu, SuiteApp::Tavo, SuiteApp::Ranvo,
                                                       SuiteApp::Core, SuiteApp::Vux};

// A parsed suite node identifier.
struct SuiteUrn {
  SuiteApp app = SuiteApp::Core;
  std::string type;  // as written
  std::string id;    // lower case (full Unicode mapping)

  // "zarvo:" + app id + "/" + non-empty type + "/" + non-empty id (which may hold slashes).
  static std::optional<SuiteUrn> parse(std::string_view text);
  // The text form "zarvo:<app>/<type>/<id>".
  std::string to_string() const;

  friend bool operator==(const SuiteUrn&, const SuiteUrn&) = default;
};

// The type of an edge between two nodes; its text is what edges.type holds.
class EdgeType {
 public:
  enum Value : std::uint8_t {
    With = 0,
    About = 1,
    TrackedAs = 2,
    For = 3,
    Covers = 4,
    BilledTo = 5,
    BelongsTo = 6,
    DraftCovers = 7,
    RaisedIn = 8,
  };

  constexpr EdgeType(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Value() const { return value_; }  // NOLINT(google-explicit-constructor)

  // Exact, case-sensitive match of one of the nine words.
  static std::optional<EdgeType> parse(std::string_view text);
  // "with", "about", "tracked_as", "for", "covers", "billed_to", "belongs_to", "draft_covers",
  // "raised_in".
  std::string_view text() const;
  constexpr std::uint8_t value() const { return value_; }

 private:
  Value value_;
};

std::ostream& operator<<(std::ostream& out, SuiteApp app);
std::ostream& operator<<(std::ostream& out, const SuiteUrn& urn);
std::ostream& operator<<(std::ostream& out, EdgeType type);

}  // namespace zarvo_graph

// The formatters stay beside the types: SuiteApp and EdgeType convert to their enum, and fmt
// would print the number wherever a formatter in another header was not included. They use
// fmt's core header alone ("{}", no format specs).
template <>
struct fmt::formatter<zarvo_graph::SuiteApp> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(zarvo_graph::SuiteApp app, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", app.id());
  }
};

template <>
struct fmt::formatter<zarvo_graph::SuiteUrn> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(const zarvo_graph::SuiteUrn& urn, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", urn.to_string());
  }
};

template <>
struct fmt::formatter<zarvo_graph::EdgeType> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return ctx.begin(); }
  template <class Context>
  auto format(zarvo_graph::EdgeType type, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", type.text());
  }
};
