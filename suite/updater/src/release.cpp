#include "norr_plugin_updater/release.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "decode_texts.hpp"

namespace norr_plugin_updater {

namespace {

using nlohmann::json;
using tavo_core::err;
using tavo_core::Result;

bool is_leap(std::int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::uint8_t days_in_month(std::int32_t year, std::uint8_t month) {
  static constexpr std::uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Reads exactly `count` digits at `at`, advancing it.
std::optional<std::uint32_t> digits(std::string_view text, std::size_t& at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  at += count;
  return value;
}

bool expect(std::string_view text, std::size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

Result<std::optional<std::string>, std::string> optional_text(const json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return err(decode_texts::invalid_type(value, "a string"));
  return std::optional<std::string>{value.get<std::string>()};
}

Result<zarvo_support::net::ParsedUrl, std::string> manifest_url(const json& value) {
  if (!value.is_string()) return err(decode_texts::invalid_type(value, "a string"));
  return zarvo_support::net::ParsedUrl::parse(value.get<std::string>());
}

Result<ReleaseManifestPlatform, std::string> platform_entry(const json& value) {
  if (!value.is_object()) return err(decode_texts::invalid_type(value, "struct ReleaseManifestPlatform"));
  std::optional<zarvo_support::net::ParsedUrl> url;
  std::optional<std::string> signature;
  for (const auto& [key, member] : value.items()) {
    if (key == "signature") {
      if (!member.is_string()) return err(decode_texts::invalid_type(member, "a string"));
      signature = member.get<std::string>();
    } else if (key == "url") {
      TAVO_ASSIGN_OR_RETURN(url, manifest_url(member));
    }
  }
  if (!url) return err(decode_texts::missing_field("url"));
  if (!signature) return err(decode_texts::missing_field("signature"));
  return ReleaseManifestPlatform{std::move(*url), std::move(*signature)};
}

const ReleaseManifestPlatform* entry_for(const RemoteReleaseData& data, std::string_view key) {
  if (const auto* flat = std::get_if<DynamicRelease>(&data)) return &flat->entry;
  const auto& platforms = std::get<StaticRelease>(data).platforms;
  const auto it = platforms.find(key);
  return it == platforms.end() ? nullptr : &it->second;
}

}  // namespace

Result<ReleaseDate, std::string> parse_release_date(std::string_view text) {
  const auto fail = [](std::string_view why) { return err(std::string(why)); };
  ReleaseDate date;
  std::size_t at = 0;
  const auto year = digits(text, at, 4);
  if (!year || !expect(text, at, '-')) return fail("premature end of input or invalid characters in the date");
  const auto month = digits(text, at, 2);
  if (!month || !expect(text, at, '-')) return fail("premature end of input or invalid characters in the date");
  const auto day = digits(text, at, 2);
  if (!day) return fail("premature end of input or invalid characters in the date");
  if (at >= text.size()) return fail("premature end of input");
  // One separator character of any kind; a UTF-8 character counts whole.
  const auto lead = static_cast<unsigned char>(text[at]);
  at += lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  const auto hour = digits(text, at, 2);
  if (!hour || !expect(text, at, ':')) return fail("premature end of input or invalid characters in the time");
  const auto minute = digits(text, at, 2);
  if (!minute || !expect(text, at, ':')) return fail("premature end of input or invalid characters in the time");
  const auto second = digits(text, at, 2);
  if (!second) return fail("premature end of input or invalid characters in the time");
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t count = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (count < 9) date.nanosecond = date.nanosecond * 10 + static_cast<std::uint32_t>(text[at] - '0');
      ++count;
      ++at;
    }
    if (count == 0) return fail("invalid characters in the fraction of a second");
    for (std::size_t i = count; i < 9; ++i) date.nanosecond *= 10;
  }
  if (at >= text.size()) return fail("premature end of input: no UTC offset");
  if (text[at] == 'Z' || text[at] == 'z') {
    ++at;
  } else if (text[at] == '+' || text[at] == '-') {
    const int sign = text[at] == '-' ? -1 : 1;
    ++at;
    const auto offset_hours = digits(text, at, 2);
    if (!offset_hours || !expect(text, at, ':')) return fail("invalid UTC offset");
    const auto offset_minutes = digits(text, at, 2);
    if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59) return fail("invalid UTC offset");
    date.offset_seconds = sign * static_cast<std::int32_t>(*offset_hours * 3600 + *offset_minutes * 60);
  } else {
    return fail("invalid UTC offset");
  }
  if (at != text.size()) return fail("trailing input");
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(static_cast<std::int32_t>(*year), static_cast<std::uint8_t>(*month)))
    return fail("input is out of range: no such date");
  if (*hour > 23 || *minute > 59 || *second > 60) return fail("input is out of range: no such time");
  date.year = static_cast<std::int32_t>(*year);
  date.month = static_cast<std::uint8_t>(*month);
  date.day = static_cast<std::uint8_t>(*day);
  date.hour = static_cast<std::uint8_t>(*hour);
  date.minute = static_cast<std::uint8_t>(*minute);
  date.second = static_cast<std::uint8_t>(*second);
  return date;
}

std::string ReleaseDate::text() const {
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second);
  if (nanosecond != 0) {
    std::string fraction = fmt::format("{:09}", nanosecond);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += "." + fraction;
  }
  if (offset_seconds == 0) return out + "Z";
  const auto magnitude = offset_seconds < 0 ? -offset_seconds : offset_seconds;
  return out + fmt::format("{}{:02}:{:02}", offset_seconds < 0 ? '-' : '+', magnitude / 3600, magnitude % 3600 / 60);
}

Result<tavo_core::SemVer, std::string> parse_release_version(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
  return tavo_core::SemVer::parse(rest);
}

Result<RemoteRelease, std::string> read_release(const json& document) {
  if (!document.is_object()) return err(decode_texts::invalid_type(document, "struct RemoteRelease"));
  std::optional<tavo_core::SemVer> version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::optional<std::map<std::string, ReleaseManifestPlatform, std::less<>>> platforms;
  std::optional<zarvo_support::net::ParsedUrl> url;
  std::optional<std::string> signature;
  for (const auto& [key, value] : document.items()) {
    if (key == "version" || key == "name") {
      if (version) return err(decode_texts::duplicate_field("version"));
      if (!value.is_string()) return err(decode_texts::invalid_type(value, "a string"));
      TAVO_ASSIGN_OR_RETURN(version, parse_release_version(value.get<std::string>()));
    } else if (key == "notes") {
      TAVO_ASSIGN_OR_RETURN(notes, optional_text(value));
    } else if (key == "pub_date") {
      TAVO_ASSIGN_OR_RETURN(pub_date, optional_text(value));
    } else if (key == "signature") {
      TAVO_ASSIGN_OR_RETURN(signature, optional_text(value));
    } else if (key == "platforms") {
      if (value.is_null()) continue;
      if (!value.is_object()) return err(decode_texts::invalid_type(value, "a map"));
      platforms.emplace();
      for (const auto& [platform, entry] : value.items()) {
        TAVO_ASSIGN_OR_RETURN(auto read, platform_entry(entry));
        platforms->emplace(platform, std::move(read));
      }
    } else if (key == "url") {
      if (value.is_null()) continue;
      TAVO_ASSIGN_OR_RETURN(url, manifest_url(value));
    }
  }
  if (!version) return err(decode_texts::missing_field("version"));
  std::optional<ReleaseDate> date;
  if (pub_date) {
    auto read = parse_release_date(*pub_date);
    if (!read) return err("invalid value for `pub_date`: " + read.error());
    date = *read;
  }
  if (platforms) return RemoteRelease{std::move(*version), std::move(notes), date, StaticRelease{std::move(*platforms)}};
  if (!url) return err(std::string("the `url` field was not set on the updater response"));
  if (!signature) return err(std::string("the `signature` field was not set on the updater response"));
  return RemoteRelease{std::move(*version), std::move(notes), date,
                       DynamicRelease{ReleaseManifestPlatform{std::move(*url), std::move(*signature)}}};
}

Result<zarvo_support::net::ParsedUrl, UpdaterError> RemoteRelease::url_for(std::string_view key) const {
  const auto* entry = entry_for(data, key);
  if (entry == nullptr) return err(UpdaterError::of(UpdaterError::Kind::TargetNotFound, std::string(key)));
  return entry->url;
}

Result<std::string, UpdaterError> RemoteRelease::signature_for(std::string_view key) const {
  const auto* entry = entry_for(data, key);
  if (entry == nullptr) return err(UpdaterError::of(UpdaterError::Kind::TargetNotFound, std::string(key)));
  return entry->signature;
}

}  // namespace norr_plugin_updater
