// The main-thread handle in the real toolkit: work from other threads runs on the main
// thread while the loop runs, and is refused, never run, once the loop has ended and the
// application object is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tavo_shell/builder.hpp"
#include "tavo_shell/main_thread.hpp"

namespace tavo_shell {
namespace {

StartInfo start() { return StartInfo{{"/bin/display-test"}, "/"}; }

TEST(MainThreadHandle, RunsPostedWorkOnTheMainThreadInOrder) {
  MainThreadPtr handle;
  std::vector<int> order;
  bool all_on_main = true;
  Builder builder;
  builder.setup([&](App& app) -> tavo_core::Result<void, std::string> {
    handle = app.main_thread();
    std::thread([&] {
      for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(handle->post([&, i](App&) {
          all_on_main = all_on_main && handle->on_main_thread();
          order.push_back(i);
        }));
      }
      ASSERT_TRUE(handle->request_exit(0));
    }).join();
    return {};
  });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_EQ(*code, 0);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_on_main);
}

TEST(MainThreadHandle, WorkAfterTheLoopEndedIsRefusedAndNeverRuns) {
  MainThreadPtr handle;
  std::atomic<bool> ran_late{false};
  std::atomic<bool> queued_ran{false};
  bool refused_in_exit_hook = false;
  bool queued = false;
  std::atomic<bool> stop{false};
  std::atomic<int> refused_by_thread{0};
  std::thread emitter;
  Builder builder;
  builder
      .setup([&](App& app) -> tavo_core::Result<void, std::string> {
        WindowConfig main;
        main.label = "main";
        main.url = "about:blank";
        if (auto made = app.create_window(main); !made) return made;
        handle = app.main_thread();
        // A thread that keeps emitting and posting across the end of the loop, as the
        // snapshot publisher and the workers do.
        emitter = std::thread([&, h = handle] {
          while (!stop.load()) {
            if (!h->emit("tavo://snapshot", R"({"revision": 1})")) ++refused_by_thread;
            if (!h->post([](App& a) { (void)a.window_labels(); })) ++refused_by_thread;
            std::this_thread::yield();
          }
        });
        app.request_exit(0);
        return {};
      })
      .on_run_event([&](App&, RunEvent& event) {
        if (event.kind == RunEventKind::exit_requested) {
          // Queued while the loop ends: it is still waiting when the handle closes, so it
          // must not run.
          queued = static_cast<bool>(handle->post([&queued_ran](App&) { queued_ran = true; }));
        }
        if (event.kind != RunEventKind::exit) return;
        refused_in_exit_hook = !handle->post([&](App&) { ran_late = true; });
      });
  auto code = builder.run(start());
  ASSERT_TRUE(code) << code.error();
  EXPECT_TRUE(handle->closed());
  EXPECT_TRUE(refused_in_exit_hook);
  EXPECT_TRUE(queued);
  EXPECT_FALSE(queued_ran.load());

  // The application object is gone now; the handle still answers, with a refusal.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (refused_by_thread.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  stop = true;
  emitter.join();
  EXPECT_GT(refused_by_thread.load(), 0);
  auto late = handle->post([&](App&) { ran_late = true; });
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), MainThread::kClosedText);
  EXPECT_FALSE(handle->request_exit(1));
  EXPECT_FALSE(ran_late.load());
}

}  // namespace
}  // namespace tavo_shell
