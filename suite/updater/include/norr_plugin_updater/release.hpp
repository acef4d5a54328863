#pragma once
// The release manifest an update endpoint answers with: the latest release's version, notes
// and date, and per platform key (or once for all) the package's URL and signature. Pure;
// any thread.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "norr_plugin_updater/error.hpp"
#include "tavo_core/result.hpp"
#include "tavo_core/semver.hpp"
#include "zarvo_support/net/url.hpp"

namespace norr_plugin_updater {

// An RFC 3339 date-time as written: its local fields and its UTC offset.
struct ReleaseDate {
  std::int32_t year = 0;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint32_t nanosecond = 0;
  std::int32_t offset_seconds = 0;

  // "2025-03-01T10:00:00Z", "…T10:00:00.5+02:00": UTC as Z, fractions without trailing zeros.
  std::string text() const;
  friend bool operator==(const ReleaseDate&, const ReleaseDate&) = default;
};

// RFC 3339 with any single separator between date and time, a fraction kept to nanoseconds and
// Z in either case; the fault's description otherwise.
tavo_core::Result<ReleaseDate, std::string> parse_release_date(std::string_view text);

struct ReleaseManifestPlatform {
  zarvo_support::net::ParsedUrl url;
  std::string signature;
};

// The flat form: one entry for every platform key.
struct DynamicRelease {
  ReleaseManifestPlatform entry;
};
// The per-platform form: entries by exact platform key.
struct StaticRelease {
  std::map<std::string, ReleaseManifestPlatform, std::less<>> platforms;
};
using RemoteReleaseData = std::variant<DynamicRelease, StaticRelease>;

struct RemoteRelease {
  tavo_core::SemVer version;
  std::optional<std::string> notes;
  std::optional<ReleaseDate> pub_date;
  RemoteReleaseData data;

  tavo_core::Result<zarvo_support::net::ParsedUrl, UpdaterError> url_for(std::string_view key) const;
  tavo_core::Result<std::string, UpdaterError> signature_for(std::string_view key) const;
};

// Reads an already parsed response body; the error is the decoding message.
tavo_core::Result<RemoteRelease, std::string> read_release(const nlohmann::json& document);

// A version text with any leading lower-case v dropped, as a semantic version.
tavo_core::Result<tavo_core::SemVer, std::string> parse_release_version(std::string_view text);

}  // namespace norr_plugin_updater
