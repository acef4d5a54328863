#pragma once
// The operations of the updater plugin's group: check parks the found update, download parks
// the verified package bytes, install installs parked bytes, download_and_install does both
// without parking. Values are kept per web view under u32 ids; a lookup of an id that was
// never issued, was closed or holds another kind fails with "The resource id {} is invalid.".
//
// Threads: `run_operation` blocks on the network or the installation: the blocking pool only.
// The table has its own lock, held for one lookup, insertion or close at a time.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

#include "norr_plugin_updater/updater.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::services::updater {

struct InAppUpdater;

namespace plugin {

// Made only by download, after the verification.
struct DownloadedBytes {
  std::string bytes;
};

class ResourceTable {
 public:
  using Value = std::variant<std::shared_ptr<const norr_plugin_updater::Update>, std::shared_ptr<const DownloadedBytes>>;

  std::uint32_t add(Value value);
  // None when the id holds no value of that kind.
  std::shared_ptr<const norr_plugin_updater::Update> update(std::uint32_t id) const;
  std::shared_ptr<const DownloadedBytes> bytes(std::uint32_t id) const;
  bool close(std::uint32_t id);
  std::size_t size() const;

 private:
  template <class T>
  std::shared_ptr<const T> held(std::uint32_t id) const;

  mutable std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, Value> values_;
};

// One message of the page's channel (a DownloadEvent as JSON text); messages are handed over in
// the order they were sent.
using ChannelSink = std::function<void(std::uint32_t channel, std::string message_json)>;

// The answer as JSON text, or the one text the call is rejected with.
tavo_core::Result<std::string, std::string> run_operation(std::string_view operation, const nlohmann::json& args,
                                                          const InAppUpdater& updater, ResourceTable& table,
                                                          const ChannelSink& channel);

}  // namespace plugin
}  // namespace tavo_app::services::updater
