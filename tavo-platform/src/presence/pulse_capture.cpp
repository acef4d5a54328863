// One short connection per ask on its own main loop, so any thread may ask and nothing is
// left running between asks.

#include "presence/pulse_capture.hpp"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <set>

namespace tavo_platform::presence::pulse {
namespace {

constexpr auto kLimit = std::chrono::seconds(2);

struct Query {
  std::set<std::uint32_t> monitors;
  bool sources_done = false;
  bool outputs_done = false;
  bool in_use = false;
  bool failed = false;
};

struct StreamInfo {
  std::uint32_t source;
  bool corked;
  const char* resample_method;
};

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* query = static_cast<Query*>(data);
  if (eol != 0) {
    query->sources_done = true;
    return;
  }
  if (info != nullptr && info->monitor_of_sink != PA_INVALID_INDEX) query->monitors.insert(info->index);
}

void on_output(pa_context*, const pa_source_output_info* info, int eol, void* data) {
  auto* query = static_cast<Query*>(data);
  if (eol != 0) {
    query->outputs_done = true;
    return;
  }
  if (info == nullptr || info->corked != 0) return;
  // Level meters (pavucontrol's) read through the "peaks" resampler.
  if (info->resample_method != nullptr && std::strcmp(info->resample_method, "peaks") == 0) return;
  if (query->monitors.count(info->source) != 0) return;
  query->in_use = true;
}

struct MainLoopFree {
  void operator()(pa_mainloop* m) const { pa_mainloop_free(m); }
};
struct ContextFree {
  void operator()(pa_context* c) const {
    pa_context_disconnect(c);
    pa_context_unref(c);
  }
};

}  // namespace

bool capture_in_use(const std::optional<std::string>& server) {
  std::unique_ptr<pa_mainloop, MainLoopFree> loop(pa_mainloop_new());
  if (!loop) return false;
  std::unique_ptr<pa_context, ContextFree> context(pa_context_new(pa_mainloop_get_api(loop.get()), "tavo"));
  if (!context) return false;
  // Never start a sound server only to ask it.
  if (pa_context_connect(context.get(), server ? server->c_str() : nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  Query query;
  bool asked_sources = false;
  bool asked_outputs = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const pa_context_state_t state = pa_context_get_state(context.get());
    if (!PA_CONTEXT_IS_GOOD(state)) return false;
    if (state == PA_CONTEXT_READY && !asked_sources) {
      pa_operation_unref(pa_context_get_source_info_list(context.get(), on_source, &query));
      asked_sources = true;
    }
    // The sources first: a stream's source is a monitor only when the list says so.
    if (query.sources_done && !asked_outputs) {
      pa_operation_unref(pa_context_get_source_output_info_list(context.get(), on_output, &query));
      asked_outputs = true;
    }
    if (query.outputs_done) return query.in_use;
    if (pa_mainloop_prepare(loop.get(), 100'000) < 0 || pa_mainloop_poll(loop.get()) < 0 ||
        pa_mainloop_dispatch(loop.get()) < 0) {
      return false;
    }
  }
  return false;
}

}  // namespace tavo_platform::presence::pulse
