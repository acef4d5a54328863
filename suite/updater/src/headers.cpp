#include "norr_plugin_updater/headers.hpp"

#include <algorithm>
#include <cstring>

namespace norr_plugin_updater {

namespace {

bool same_name(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool token_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

}  // namespace

bool has_header(const Headers& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const Header& h) { return same_name(h.name, name); });
}

void set_header(Headers& headers, Header header) {
  for (auto& existing : headers) {
    if (same_name(existing.name, header.name)) {
      existing.value = std::move(header.value);
      return;
    }
  }
  headers.push_back(std::move(header));
}

tavo_core::Result<void, UpdaterError> validate_header(const Header& header) {
  if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), token_char))
    return tavo_core::err(UpdaterError::of(UpdaterError::Kind::InvalidHeaderName));
  for (const char c : header.value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
      return tavo_core::err(UpdaterError::of(UpdaterError::Kind::InvalidHeaderValue));
  }
  return {};
}

}  // namespace norr_plugin_updater
