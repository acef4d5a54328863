#include "tavo_app/services/support_requests.hpp"

#include <chrono>

#include "tavo_app/services/webhook_service.hpp"
#include "zarvo_support/feedback/send.hpp"
#include "zarvo_support/whats_new.hpp"

namespace tavo_app::services::support {
namespace {

// A media file's download, connection and transfer together, may take this long: a service
// that stalls cannot hold the command for ever.
constexpr std::chrono::minutes kMediaTimeout{2};

// Hands a job to the runtime's blocking pool while the runtime lives.
zarvo_support::net::BlockingRunner blocking_pool(const std::shared_ptr<runtime::Runtime>& runtime) {
  std::weak_ptr<runtime::Runtime> weak = runtime;
  return [weak](std::function<void()> job) {
    if (auto pool = weak.lock()) pool->spawn_blocking_then(std::move(job), [](auto&&) {});
  };
}

// A client for this request alone: a name lookup runs on the runtime's blocking pool.
tavo_core::Result<std::shared_ptr<zarvo_support::net::HttpClient>, std::string> request_client(
    const webhooks_ipc::DeliveryTestSeam& seam, const std::shared_ptr<runtime::Runtime>& runtime, std::size_t body_limit,
    std::chrono::milliseconds timeout, std::string thread_name) {
  TAVO_ASSIGN_OR_RETURN(auto builder, webhooks_ipc::seam_client_builder(seam, blocking_pool(runtime)));
  builder.body_limit = body_limit;
  builder.timeout = timeout;
  builder.thread_name = std::move(thread_name);
  return builder.build();
}

}  // namespace

void post_feedback(const webhooks_ipc::DeliveryTestSeam& seam, std::shared_ptr<runtime::Runtime> runtime,
                   std::string body, std::function<void(tavo_core::Result<void, std::string>)> done) {
  auto client = request_client(seam, runtime, 0, zarvo_support::feedback::kFeedbackTimeout, "tavo-feedback");
  if (!client) return done(tavo_core::err("feedback not sent: " + client.error()));
  zarvo_support::feedback::send_feedback(std::move(*client), feedback_service(), std::move(body), std::move(done));
}

void media_file(const webhooks_ipc::DeliveryTestSeam& seam, std::shared_ptr<runtime::Runtime> runtime,
                const std::filesystem::path& cache, std::string_view version, std::string_view file,
                std::function<void(tavo_core::Result<std::string, std::string>)> done) {
  auto client = request_client(seam, runtime, zarvo_support::whats_new::kMaxMediaBytes, kMediaTimeout, "tavo-media");
  if (!client) return done(tavo_core::err("media request failed: " + client.error()));
  zarvo_support::whats_new::fetch_media(std::move(*client), blocking_pool(runtime), whats_new_base(), cache, kMediaAppId,
                                        version, file, std::move(done));
}

}  // namespace tavo_app::services::support
