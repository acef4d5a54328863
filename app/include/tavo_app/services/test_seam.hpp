#pragma once
// The test seam of the program's outgoing HTTPS requests (webhook deliveries, feedback, what's-new
// media): test destinations and a CA trusted instead of the system's store. Read only in an
// automation build started with --automation; no setting or command reaches it. A plain record;
// any thread.

#include <optional>
#include <string>

namespace tavo_app::services::webhooks_ipc {

struct DeliveryTestSeam {
  std::optional<std::string> destinations;  // TAVO_TEST_DESTINATIONS
  std::optional<std::string> ca_file;       // TAVO_TEST_CA_FILE
};

}  // namespace tavo_app::services::webhooks_ipc
