#pragma once
// A display test's way of waiting on the toolkit's own loop: a step run every 20 ms until it
// answers true, with the run ended (code 9) once the limit has passed. Main thread only.

#include <glib.h>

#include <chrono>
#include <functional>

#include "tavo_shell/app.hpp"

namespace tavo_testing {

inline void every_tick_until(tavo_shell::App& app, std::function<bool()> step, std::chrono::milliseconds limit) {
  struct Poll {
    tavo_shell::App* app;
    std::function<bool()> step;
    std::chrono::steady_clock::time_point deadline;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer data) -> gboolean {
        auto* poll = static_cast<Poll*>(data);
        if (poll->step()) return G_SOURCE_REMOVE;
        if (std::chrono::steady_clock::now() < poll->deadline) return G_SOURCE_CONTINUE;
        poll->app->request_exit(9);
        return G_SOURCE_REMOVE;
      },
      new Poll{&app, std::move(step), std::chrono::steady_clock::now() + limit},
      [](gpointer data) { delete static_cast<Poll*>(data); });
}

}  // namespace tavo_testing
