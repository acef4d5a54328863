#include "norr_plugin_updater/updater.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "tavo_core/json_reader.hpp"
#include "tavo_core/json_writer.hpp"
#include "tavo_core/log.hpp"
#include "transfer.hpp"

namespace norr_plugin_updater {

namespace {

using tavo_core::err;
using tavo_core::Result;
using Kind = UpdaterError::Kind;
namespace log = tavo_core::log;

constexpr std::string_view kLog = "norr_plugin_updater::updater";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string percent_encode_version(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '+' || byte >= 0x80) {
      out += fmt::format("%{:02X}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

bool is_update(const Updater& updater, const RemoteRelease& release) {
  if (updater.version_comparator) return (*updater.version_comparator)(updater.current_version, release);
  return tavo_core::compare(release.version, updater.current_version) > 0;
}

struct ChosenEntry {
  zarvo_support::net::ParsedUrl url;
  std::string signature;
};

Result<ChosenEntry, UpdaterError> choose_entry(const Updater& updater, const RemoteRelease& release) {
  const auto keys = platform_keys(updater.target, updater.arch, updater.bundle_type);
  if (updater.target) {
    TAVO_ASSIGN_OR_RETURN(auto url, release.url_for(keys.front()));
    TAVO_ASSIGN_OR_RETURN(auto signature, release.signature_for(keys.front()));
    return ChosenEntry{std::move(url), std::move(signature)};
  }
  for (const auto& key : keys) {
    log::write(log::Level::debug, kLog, fmt::format("Searching for updater target '{}' in release data", key));
    auto url = release.url_for(key);
    auto signature = release.signature_for(key);
    if (url && signature) return ChosenEntry{std::move(*url), std::move(*signature)};
  }
  return err(UpdaterError::targets_not_found(keys));
}

}  // namespace

std::string_view installer_name(BundleType type) {
  switch (type) {
    case BundleType::deb:
      return "deb";
    case BundleType::rpm:
      return "rpm";
    case BundleType::appimage:
      return "appimage";
    case BundleType::msi:
      return "msi";
    case BundleType::nsis:
      return "nsis";
    case BundleType::none:
      break;
  }
  return "unknown";
}

BundleType bundle_type_from_text(std::string_view text) {
  for (const auto type : {BundleType::deb, BundleType::rpm, BundleType::appimage, BundleType::msi, BundleType::nsis}) {
    if (installer_name(type) == text) return type;
  }
  return BundleType::none;
}

std::string_view build_architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
#error "an architecture the updater has no name for"
#endif
}

Result<std::filesystem::path, UpdaterError> running_program_path() {
  static std::once_flag once;
  static Result<std::filesystem::path, UpdaterError> found = err(UpdaterError::io_errno(ENOENT));
  std::call_once(once, [] {
    if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage != '\0') {
      found = std::filesystem::path(appimage);
      return;
    }
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (size < 0 || static_cast<std::size_t>(size) >= sizeof buffer) {
      found = err(UpdaterError::io_errno(size < 0 ? errno : ENAMETOOLONG));
      return;
    }
    found = std::filesystem::path(std::string(buffer, static_cast<std::size_t>(size)));
  });
  return found;
}

std::string fill_endpoint(std::string_view endpoint, const tavo_core::SemVer& current, std::string_view target,
                          std::string_view arch, std::string_view installer) {
  const auto version = percent_encode_version(current.text());
  std::string text(endpoint);
  for (const std::string_view open : {"%7B%7B", "{{"}) {
    const std::string_view close = open.size() == 2 ? "}}" : "%7D%7D";
    replace_all(text, fmt::format("{}current_version{}", open, close), version);
    replace_all(text, fmt::format("{}target{}", open, close), target);
    replace_all(text, fmt::format("{}arch{}", open, close), arch);
    replace_all(text, fmt::format("{}bundle_type{}", open, close), installer);
  }
  return text;
}

std::vector<std::string> platform_keys(const std::optional<std::string>& target, std::string_view arch,
                                       BundleType bundle_type) {
  if (target) return {*target};
  std::vector<std::string> keys;
  if (bundle_type != BundleType::none) keys.push_back(fmt::format("{}-{}-{}", kOperatingSystem, arch, installer_name(bundle_type)));
  keys.push_back(fmt::format("{}-{}", kOperatingSystem, arch));
  return keys;
}

Result<Updater, UpdaterError> UpdaterBuilder::build() && {
  auto chosen_endpoints = endpoints ? std::move(*endpoints) : config.endpoints;
  if (chosen_endpoints.empty()) return err(UpdaterError::of(Kind::EmptyEndpoints));
  std::filesystem::path program;
  if (executable_path) {
    program = std::move(*executable_path);
  } else {
    TAVO_ASSIGN_OR_RETURN(program, running_program_path());
  }
  if (!program.has_filename() || program == program.root_path())
    return err(UpdaterError::of(Kind::FailedToDetermineExtractPath));
  Updater updater;
  updater.app_name = std::move(app_name);
  updater.current_version = std::move(current_version);
  updater.config = std::move(config);
  updater.headers = std::move(headers);
  updater.endpoints = std::move(chosen_endpoints);
  updater.arch = std::string(build_architecture());
  updater.extract_path = program.parent_path();
  updater.program_path = program;
  updater.target = std::move(target);
  updater.bundle_type = bundle_type;
  updater.timeout = timeout;
  updater.proxy = std::move(proxy);
  updater.no_proxy = no_proxy;
  updater.installer_args = std::move(installer_args);
  updater.relaunch_args = std::move(relaunch_args);
  updater.pass_relaunch_args = pass_relaunch_args;
  updater.on_before_exit = std::move(on_before_exit);
  updater.version_comparator = std::move(version_comparator);
  updater.ca_file = std::move(ca_file);
  return updater;
}

Result<std::optional<Update>, UpdaterError> Updater::check(const std::atomic<bool>* cancelled) const {
  Headers request_headers = headers;
  if (!has_header(request_headers, "Accept")) request_headers.push_back({"Accept", "application/json"});
  const std::string target_text = target.value_or(std::string(kOperatingSystem));
  std::optional<UpdaterError> last_error;
  std::optional<std::string> raw_json;
  std::optional<RemoteRelease> release;

  const auto settings = transfer::client_settings(config, timeout, proxy, no_proxy, ca_file);
  if (no_proxy) {
    log::write(log::Level::debug, kLog, "disabling proxy");
  } else if (proxy) {
    log::write(log::Level::debug, kLog, "using proxy " + proxy->text());
  }

  for (const auto& endpoint : endpoints) {
    const auto text = fill_endpoint(endpoint.text(), current_version, target_text, arch, installer_name(bundle_type));
    auto url = zarvo_support::net::ParsedUrl::parse(text);
    if (!url) return err(UpdaterError::of(Kind::Url, std::move(url).error()));
    log::write(log::Level::debug, kLog, "checking for updates " + url->text());
    auto response = transfer::get(*url, request_headers, settings, cancelled);
    if (!response) {
      log::write(log::Level::error, kLog, "failed to check for updates: " + response.error());
      last_error = UpdaterError::of(Kind::HttpClient, std::move(response).error());
      continue;
    }
    if (response->status < 200 || response->status > 299) {
      log::write(log::Level::error, kLog, "update endpoint did not respond with a successful status code");
      continue;
    }
    if (response->status == 204) {
      log::write(log::Level::debug, kLog, "update endpoint returned 204 No Content");
      return std::optional<Update>{};
    }
    auto document = tavo_core::json_reader::read(response->body);
    if (!document) {
      return err(UpdaterError::of(Kind::HttpClient,
                                  "error decoding response body: " + (document.error().parser_message.empty()
                                                                          ? std::string("not JSON")
                                                                          : document.error().parser_message)));
    }
    raw_json = tavo_core::json_writer::to_text(*document);
    log::write(log::Level::debug, kLog, "update response: " + *raw_json);
    auto read = read_release(*document);
    if (!read) {
      log::write(log::Level::error, kLog, "failed to deserialize update response: " + read.error());
      last_error = UpdaterError::json(read.error());
      continue;
    }
    log::write(log::Level::debug, kLog, "parsed release response " + read->version.text());
    last_error.reset();
    release = std::move(*read);
    break;
  }
  if (last_error) return err(std::move(*last_error));
  if (!release) return err(UpdaterError::of(Kind::ReleaseNotFound));

  // A release that is not an update ends the check whatever platforms its manifest lists: a
  // manifest naming only other platforms must not turn "up to date" into an error.
  if (!is_update(*this, *release)) return std::optional<Update>{};
  TAVO_ASSIGN_OR_RETURN(auto entry, choose_entry(*this, *release));
  return std::optional<Update>{Update{
      .current_version = current_version.text(),
      .version = release->version.text(),
      .date = release->pub_date,
      .body = release->notes,
      .raw_json = std::move(*raw_json),
      .target = target_text,
      .download_url = std::move(entry.url),
      .signature = std::move(entry.signature),
      .headers = headers,
      .timeout = std::nullopt,
      .proxy = proxy,
      .no_proxy = no_proxy,
      .extract_path = extract_path,
      .program_path = program_path,
      .config = config,
      .app_name = app_name,
      .installer_args = installer_args,
      .relaunch_args = relaunch_args,
      .pass_relaunch_args = pass_relaunch_args,
      .on_before_exit = on_before_exit,
      .ca_file = ca_file,
  }};
}

}  // namespace norr_plugin_updater
