#pragma once
// Request headers of the updater: names with values, in order; names compare without regard to
// letter case. Pure; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "norr_plugin_updater/error.hpp"
#include "tavo_core/result.hpp"

namespace norr_plugin_updater {

struct Header {
  std::string name;
  std::string value;
  friend bool operator==(const Header&, const Header&) = default;
};
using Headers = std::vector<Header>;

bool has_header(const Headers& headers, std::string_view name);
// Replaces the value of a header of that name (any letter case), or adds it at the end.
void set_header(Headers& headers, Header header);
// A token name (RFC 9110) and a value without control bytes other than tab; the error is
// InvalidHeaderName or InvalidHeaderValue.
tavo_core::Result<void, UpdaterError> validate_header(const Header& header);

}  // namespace norr_plugin_updater
