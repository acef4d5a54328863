#include "tavo_app/updater/plugin_commands.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <vector>

#include "tavo_app/ipc/args_json.hpp"
#include "tavo_app/ipc/results.hpp"
#include "tavo_app/ipc/results_json.hpp"
#include "tavo_app/updater/in_app_updater.hpp"

namespace tavo_app::services::updater::plugin {

namespace {

namespace npu = norr_plugin_updater;
using Kind = npu::UpdaterError::Kind;
using Answer = tavo_core::Result<std::string, std::string>;
using Pairs = std::vector<std::vector<std::string>>;

std::string invalid_id(std::uint32_t id) {
  return npu::UpdaterError::of(Kind::Shell, fmt::format("The resource id {} is invalid.", id)).text();
}

// The pairs as headers, each a name and a value; a list item of another length is refused as
// the argument's type.
tavo_core::Result<npu::Headers, std::string> header_pairs(const Pairs& pairs, std::string_view operation) {
  npu::Headers headers;
  for (const auto& pair : pairs) {
    if (pair.size() != 2) {
      return tavo_core::err(ipc::invalid_args("headers", operation, "invalid length, expected a tuple of size 2"));
    }
    headers.push_back(npu::Header{pair[0], pair[1]});
  }
  return headers;
}

// A date RFC 3339 can express: years 0 to 9999 and offsets in whole minutes.
tavo_core::Result<std::optional<std::string>, std::string> date_text(const std::optional<npu::ReleaseDate>& date) {
  if (!date) return std::optional<std::string>();
  if (date->year < 0 || date->year > 9999 || date->offset_seconds % 60 != 0)
    return tavo_core::err(npu::UpdaterError::of(Kind::FormatDate).text());
  return std::optional<std::string>(date->text());
}

struct DownloadArgs {
  std::uint32_t rid = 0;
  std::uint32_t channel = 0;
  std::optional<Pairs> headers;
  std::optional<std::uint64_t> timeout;
};

tavo_core::Result<DownloadArgs, std::string> download_args(const nlohmann::json& args, std::string_view operation) {
  DownloadArgs out;
  TAVO_ASSIGN_OR_RETURN(out.rid, ipc::required_arg<std::uint32_t>(&args, operation, "rid"));
  TAVO_ASSIGN_OR_RETURN(out.channel, ipc::required_arg<std::uint32_t>(&args, operation, "onEvent"));
  TAVO_ASSIGN_OR_RETURN(out.headers, ipc::optional_arg<Pairs>(&args, operation, "headers"));
  TAVO_ASSIGN_OR_RETURN(out.timeout, ipc::optional_arg<std::uint64_t>(&args, operation, "timeout"));
  return out;
}

// The private copy of the parked update with the call's headers (every value of a repeated
// name is sent) and time limit.
tavo_core::Result<npu::Update, std::string> download_copy(const DownloadArgs& args, const ResourceTable& table,
                                                          std::string_view operation) {
  auto parked = table.update(args.rid);
  if (!parked) return tavo_core::err(invalid_id(args.rid));
  npu::Update copy = *parked;
  if (args.headers) {
    TAVO_ASSIGN_OR_RETURN(auto headers, header_pairs(*args.headers, operation));
    for (const auto& header : headers) {
      if (auto valid = npu::validate_header(header); !valid) return tavo_core::err(valid.error().text());
    }
    copy.headers = std::move(headers);
  }
  if (args.timeout) copy.timeout = std::chrono::milliseconds(*args.timeout);
  return copy;
}

// The download with its events on the channel: Started before the first chunk (or at the end
// of an empty body), Progress per chunk, Finished once the body has ended.
tavo_core::Result<std::string, std::string> download_to_channel(const npu::Update& update, std::uint32_t channel,
                                                                const ChannelSink& sink) {
  bool started = false;
  auto send = [&](const ipc::DownloadEvent& event) {
    if (sink) sink(channel, ipc::result_text(event));
  };
  auto bytes = update.download(
      [&](std::size_t length, std::optional<std::uint64_t> content_length) {
        if (!started) send(ipc::DownloadStarted{content_length});
        started = true;
        send(ipc::DownloadProgress{length});
      },
      [&] {
        if (!started) send(ipc::DownloadStarted{std::nullopt});
        started = true;
        send(ipc::DownloadFinished{});
      });
  if (!bytes) return tavo_core::err(bytes.error().text());
  return std::move(*bytes);
}

Answer check(const nlohmann::json& args, const InAppUpdater& updater, ResourceTable& table) {
  constexpr std::string_view op = "check";
  TAVO_ASSIGN_OR_RETURN(auto pairs, ipc::optional_arg<Pairs>(&args, op, "headers"));
  TAVO_ASSIGN_OR_RETURN(auto timeout, ipc::optional_arg<std::uint64_t>(&args, op, "timeout"));
  TAVO_ASSIGN_OR_RETURN(auto proxy, ipc::optional_arg<std::string>(&args, op, "proxy"));
  TAVO_ASSIGN_OR_RETURN(auto target, ipc::optional_arg<std::string>(&args, op, "target"));
  auto builder = npu::updater_builder(*updater.state, updater.app);
  if (pairs) {
    TAVO_ASSIGN_OR_RETURN(auto headers, header_pairs(*pairs, op));
    for (auto& header : headers) {
      if (auto valid = npu::validate_header(header); !valid)
        return tavo_core::err(npu::UpdaterError::of(Kind::Http, valid.error().text()).text());
      npu::set_header(builder.headers, std::move(header));
    }
  }
  if (timeout) builder.timeout = std::chrono::milliseconds(*timeout);
  if (proxy) {
    auto parsed = zarvo_support::net::ParsedUrl::parse(*proxy);
    if (!parsed) return tavo_core::err(npu::UpdaterError::of(Kind::Url, parsed.error()).text());
    builder.proxy = std::move(*parsed);
  }
  if (target) builder.target = std::move(*target);
  auto built = std::move(builder).build();
  if (!built) return tavo_core::err(built.error().text());
  auto found = built->check();
  if (!found) return tavo_core::err(found.error().text());
  if (!*found) return std::string("null");
  TAVO_ASSIGN_OR_RETURN(auto date, date_text((*found)->date));
  ipc::UpdateMetadata metadata{0, (*found)->current_version, (*found)->version, std::move(date), (*found)->body,
                               (*found)->raw_json};
  metadata.rid = table.add(std::make_shared<const npu::Update>(std::move(**found)));
  return ipc::result_text(metadata);
}

Answer download(const nlohmann::json& args, ResourceTable& table, const ChannelSink& sink) {
  constexpr std::string_view op = "download";
  TAVO_ASSIGN_OR_RETURN(auto call, download_args(args, op));
  TAVO_ASSIGN_OR_RETURN(auto copy, download_copy(call, table, op));
  TAVO_ASSIGN_OR_RETURN(auto bytes, download_to_channel(copy, call.channel, sink));
  const auto id = table.add(std::make_shared<const DownloadedBytes>(DownloadedBytes{std::move(bytes)}));
  return std::to_string(id);
}

Answer install(const nlohmann::json& args, ResourceTable& table) {
  constexpr std::string_view op = "install";
  TAVO_ASSIGN_OR_RETURN(auto update_rid, ipc::required_arg<std::uint32_t>(&args, op, "updateRid"));
  TAVO_ASSIGN_OR_RETURN(auto bytes_rid, ipc::required_arg<std::uint32_t>(&args, op, "bytesRid"));
  TAVO_ASSIGN_OR_RETURN(auto restart, ipc::optional_arg<bool>(&args, op, "restartAfterInstall"));
  auto update = table.update(update_rid);
  if (!update) return tavo_core::err(invalid_id(update_rid));
  auto bytes = table.bytes(bytes_rid);
  if (!bytes) return tavo_core::err(invalid_id(bytes_rid));
  tavo_core::Result<void, npu::UpdaterError> installed;
  if (restart) {
    npu::Update copy = *update;
    copy.pass_relaunch_args = *restart;
    installed = copy.install(bytes->bytes);
  } else {
    installed = update->install(bytes->bytes);
  }
  if (!installed) return tavo_core::err(installed.error().text());
  (void)table.close(bytes_rid);
  return std::string("null");
}

Answer download_and_install(const nlohmann::json& args, ResourceTable& table, const ChannelSink& sink) {
  constexpr std::string_view op = "download_and_install";
  TAVO_ASSIGN_OR_RETURN(auto call, download_args(args, op));
  TAVO_ASSIGN_OR_RETURN(auto restart, ipc::optional_arg<bool>(&args, op, "restartAfterInstall"));
  TAVO_ASSIGN_OR_RETURN(auto copy, download_copy(call, table, op));
  if (restart) copy.pass_relaunch_args = *restart;
  TAVO_ASSIGN_OR_RETURN(auto bytes, download_to_channel(copy, call.channel, sink));
  if (auto installed = copy.install(bytes); !installed) return tavo_core::err(installed.error().text());
  return std::string("null");
}

}  // namespace

std::uint32_t ResourceTable::add(Value value) {
  std::lock_guard lock(mutex_);
  const auto id = next_++;
  values_.emplace(id, std::move(value));
  return id;
}

template <class T>
std::shared_ptr<const T> ResourceTable::held(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(id);
  if (it == values_.end()) return nullptr;
  const auto* held = std::get_if<std::shared_ptr<const T>>(&it->second);
  return held ? *held : nullptr;
}

std::shared_ptr<const npu::Update> ResourceTable::update(std::uint32_t id) const { return held<npu::Update>(id); }

std::shared_ptr<const DownloadedBytes> ResourceTable::bytes(std::uint32_t id) const { return held<DownloadedBytes>(id); }

bool ResourceTable::close(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  return values_.erase(id) > 0;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

tavo_core::Result<std::string, std::string> run_operation(std::string_view operation, const nlohmann::json& args,
                                                          const InAppUpdater& updater, ResourceTable& table,
                                                          const ChannelSink& channel) {
  if (!updater.state) return tavo_core::err(std::string("the updater is not set up"));
  if (operation == "check") return check(args, updater, table);
  if (operation == "download") return download(args, table, channel);
  if (operation == "install") return install(args, table);
  if (operation == "download_and_install") return download_and_install(args, table, channel);
  return tavo_core::err(fmt::format("plugin updater has no operation {}", operation));
}

}  // namespace tavo_app::services::updater::plugin
