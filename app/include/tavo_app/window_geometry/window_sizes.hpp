#pragma once
// The main window's remembered sizes between runs: "window-sizes.json" in the configuration
// folder, one member per display key with exactly "width" and "height" (logical pixels),
// written compactly in key order.
//
// Threads: load may run on any thread (the geometry plugin reads once, at the first placement
// of the main window). save never writes on the calling thread: it hands the write to
// a thread "tavo-win-sizes", so the main thread does no file work; a newer save makes an older
// one that has not run yet moot. flush waits for the writes handed over (the exit hook calls it
// after the event loop has ended).

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "tavo_app/window_geometry/memory.hpp"
#include "tavo_core/result.hpp"

namespace tavo_app::window_geometry {

inline constexpr std::string_view kLogTarget = "tavo_app::window_geometry";
inline constexpr std::string_view kFileName = "window-sizes.json";

// The remembered sizes of a store document; a member whose width or height is not a positive
// finite number is absent, so is anything that is not an object of such members.
SavedSizes sizes_from_document(const nlohmann::json& document);

// Merges the sizes into the document: an existing valid member is replaced unless both sides
// are within 2 px of it; a missing one is added unless both sides are within 2 px of the
// display's own size (a window that fills its display is not a size to remember). Whether
// anything changed.
bool merge_sizes(nlohmann::json& document, const SavedSizes& sizes);

// The file's compact text of a document: displays in key order, "width" before "height".
std::string window_sizes_text(const nlohmann::json& document);

// The sizes of the file at the path: none when it does not exist; the error of any other read
// failure and of a text that is not JSON (never an empty store for an unreadable file).
tavo_core::Result<SavedSizes, std::string> read_json_store_or_default(const std::filesystem::path& file);

class WindowSizesStore {
 public:
  explicit WindowSizesStore(const std::filesystem::path& config_dir) : file_(config_dir / kFileName) {}
  ~WindowSizesStore();

  // The sizes of the file (missing: none); the error of an unreadable or malformed file.
  tavo_core::Result<SavedSizes, std::string> load() const { return read_json_store_or_default(file_); }
  // Hands the write over; the error only when no writer thread can start.
  tavo_core::Result<void, std::string> save(const SavedSizes& sizes);
  // Waits until the writes handed over are done, at most `limit`; whether they are.
  bool flush(std::chrono::milliseconds limit);

  // One write as the writer thread does it: read, merge, write when changed. A file that is
  // not a JSON object is left as it is.
  static tavo_core::Result<void, std::string> write_merged(const std::filesystem::path& file,
                                                           const SavedSizes& sizes);

  const std::filesystem::path& file() const { return file_; }

 private:
  void write(std::uint64_t generation, const SavedSizes& sizes);

  std::filesystem::path file_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::uint64_t requested_ = 0;  // saves handed over
  std::uint64_t written_ = 0;    // the newest save written (or found moot)
  int running_ = 0;              // writer threads not done yet
  std::mutex write_mutex_;       // one read-merge-write at a time
};

}  // namespace tavo_app::window_geometry
