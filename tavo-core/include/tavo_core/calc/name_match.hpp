#pragma once
// Finding a project named in words (by an AI session, a suite action or a working folder),
// and the case-insensitive comparisons and ordering used for lists of names.

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tavo_core/instant.hpp"

namespace tavo_core::calc::name_match {

struct Candidate {
  std::string id;
  std::string name;
};

struct CandidateWithClient {
  std::string id;
  std::string name;
  std::string client_name;
};

// The resolver's answer.
struct ProjectMatch {
  // The one matching candidate.
  struct Found {
    std::string id;
    std::string name;
    friend bool operator==(const Found&, const Found&) = default;
  };
  // The names of every candidate that matched in the deciding pass, in candidate order.
  struct Ambiguous {
    std::vector<std::string> names;
    friend bool operator==(const Ambiguous&, const Ambiguous&) = default;
  };
  // The names of all candidates, in candidate order.
  struct NotFound {
    std::vector<std::string> names;
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };

  std::variant<Found, Ambiguous, NotFound> result;
  friend bool operator==(const ProjectMatch&, const ProjectMatch&) = default;
};

// Trimmed, lower-cased names compared in three passes (equal, starts with, contains); the
// first pass that matches anything decides. An empty query matches nothing.
ProjectMatch resolve_project_by_name(std::string_view query, const std::vector<Candidate>& candidates);

struct ClientProject {
  std::optional<std::string> client;
  std::string project;
};

// "Client / Project" (split at " / ", the project may hold further " / "), or the project alone.
ClientProject split_client_project(std::string_view title);

// Resolves a session title, keeping only the named client's projects when it names one.
ProjectMatch resolve_session_project(std::string_view title, const std::vector<CandidateWithClient>& candidates);

// The label given to a working folder (trailing separators ignored), else its last component.
std::string label_for_folder(std::string_view path, const std::map<std::string, std::string>& folder_labels);

// The text after the last "/" or "\" once trailing separators are dropped; a path of
// separators only gives its first character.
std::string last_path_component(std::string_view path);

// Equal ignoring case (full lower-case mapping).
bool eq_ignore_case(std::string_view a, std::string_view b);

// Byte order of the fully lower-cased texts.
std::strong_ordering cmp_ignore_case(std::string_view a, std::string_view b);

struct RecencyRecord {
  std::string id;
  std::string name;
  std::optional<Instant> at;
};

// Identifiers, latest instant first, records without an instant last; ties by name ignoring case.
std::vector<std::string> ids_by_recency_then_name(const std::vector<RecencyRecord>& records);

}  // namespace tavo_core::calc::name_match
