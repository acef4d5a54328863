#pragma once
// The main window's remembered sizes between runs: the window size store
// (zarvo_support::window_sizes) "window-sizes.json" in the configuration folder, labelled by
// display key (logical pixels). Keys are stored as valid UTF-8 (an invalid sequence of a
// display's name becomes U+FFFD), so a size never makes the file unwritable.
//
// Threads: load may run on any thread (the geometry plugin reads once, at the first placement
// of the main window). save never writes on the calling thread: it hands the write to the
// store's own thread "tavo-win-sizes", so the main thread does no file work; a newer save
// makes an older one that has not run yet moot. flush waits for the writes handed over (the
// exit hook calls it after the event loop has ended). Destroying the store writes what was
// handed over and waits for its thread; no write outlives the store.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/windows/memory.hpp"
#include "tavo_core/named_thread.hpp"
#include "tavo_core/result.hpp"
#include "zarvo_support/window_sizes.hpp"

namespace tavo_app::window_geometry {

inline constexpr std::string_view kLogTarget = "tavo_app::window_geometry";
inline constexpr std::string_view kFileName = "window-sizes.json";

// The remembered sizes of a store; an entry whose width or height is not a positive finite
// number is absent.
SavedSizes sizes_from_store(const zarvo_support::window_sizes::WindowSizes& store);

// Records the sizes in the store, each under its key as valid UTF-8: a valid entry is replaced
// unless both sides are within 2 px of it; a missing or invalid one is set unless both sides
// are within 2 px of the display's own size (a window that fills its display is not a size to
// remember). Whether anything changed.
bool merge_sizes(zarvo_support::window_sizes::WindowSizes& store, const SavedSizes& sizes);

// The sizes of the file at the path: none when it does not exist; the error of any other read
// failure and of a text that is no store (never an empty store for an unreadable file).
tavo_core::Result<SavedSizes, std::string> read_json_store_or_default(const std::filesystem::path& file);

class WindowSizesStore {
 public:
  // How one write is done: write_merged, unless a test gives its own.
  using Writer = std::function<tavo_core::Result<void, std::string>(const std::filesystem::path&, const SavedSizes&)>;

  explicit WindowSizesStore(const std::filesystem::path& config_dir);
  WindowSizesStore(const std::filesystem::path& config_dir, Writer writer)
      : file_(config_dir / kFileName), writer_fn_(std::move(writer)) {}
  ~WindowSizesStore();
  WindowSizesStore(const WindowSizesStore&) = delete;
  WindowSizesStore& operator=(const WindowSizesStore&) = delete;

  // The sizes of the file (missing: none); the error of an unreadable or malformed file.
  tavo_core::Result<SavedSizes, std::string> load() const { return read_json_store_or_default(file_); }
  // Hands the write over; the error only when no writer thread can start.
  tavo_core::Result<void, std::string> save(const SavedSizes& sizes);
  // Waits until the writes handed over are done, at most `limit`; whether they are.
  bool flush(std::chrono::milliseconds limit);

  // One write as the writer thread does it: read, merge, write when changed. A file that is
  // no store is left as it is; every failure comes back as its text, never thrown.
  static tavo_core::Result<void, std::string> write_merged(const std::filesystem::path& file,
                                                           const SavedSizes& sizes);

  const std::filesystem::path& file() const { return file_; }

 private:
  void run_writer();

  std::filesystem::path file_;
  Writer writer_fn_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<SavedSizes> pending_;  // the newest save not written yet
  bool writing_ = false;               // a write runs now
  bool stopping_ = false;
  tavo_core::NamedThread writer_;      // started by the first save, joined by the destructor
};

}  // namespace tavo_app::window_geometry
