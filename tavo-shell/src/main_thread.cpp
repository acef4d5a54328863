#include "tavo_shell/main_thread.hpp"

#include <utility>

#include "app_impl.hpp"

namespace tavo_shell {

namespace {

struct Posted {
  std::shared_ptr<MainThread::State> state;
  std::function<void(App&)> work;
};

gboolean run_posted(gpointer data) {
  auto* posted = static_cast<Posted*>(data);
  // Runs on the main thread, where the flag is set: once it is set the application object
  // may be gone, so the work is dropped.
  if (!posted->state->closed.load()) posted->work(*posted->state->app);
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<Posted*>(data); }

}  // namespace

tavo_core::Result<void, std::string> MainThread::post(std::function<void(App&)> work) const {
  // The lock orders a post against the close: nothing is queued once the flag is set.
  std::lock_guard lock(state_->mutex);
  if (state_->closed.load()) return tavo_core::err(std::string(kClosedText));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new Posted{state_, std::move(work)}, free_posted);
  g_source_attach(source, state_->context);
  g_source_unref(source);
  return {};
}

tavo_core::Result<void, std::string> MainThread::emit(std::string_view event, std::string payload_json) const {
  return post([event = std::string(event), payload = std::move(payload_json)](App& app) {
    app.impl().emit_local("", event, payload);
  });
}

tavo_core::Result<void, std::string> MainThread::emit_to(std::string_view label, std::string_view event,
                                                         std::string payload_json) const {
  if (label.empty()) return {};
  return post([label = std::string(label), event = std::string(event), payload = std::move(payload_json)](App& app) {
    app.impl().emit_local(label, event, payload);
  });
}

tavo_core::Result<void, std::string> MainThread::request_exit(int code) const {
  return post([code](App& app) { app.impl().handle_exit_request(code); });
}

bool MainThread::closed() const { return state_->closed.load(); }

bool MainThread::on_main_thread() const { return std::this_thread::get_id() == state_->main_thread; }

std::shared_ptr<MainThread::State> open_main_thread(App& app) {
  auto state = std::make_shared<MainThread::State>();
  state->context = g_main_context_ref(g_main_context_default());
  state->main_thread = std::this_thread::get_id();
  state->app = &app;
  return state;
}

void close_main_thread(MainThread::State& state) {
  std::lock_guard lock(state.mutex);
  state.closed.store(true);
}

MainThread::State::~State() {
  if (context) g_main_context_unref(context);
}

}  // namespace tavo_shell
