#include "tavo_app/windows/window_sizes.hpp"

#include <utility>

#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::window_geometry {

SavedSizes sizes_from_store(const zarvo_support::window_sizes::WindowSizes& store) {
  SavedSizes sizes;
  for (const auto& [key, stored] : store) {
    if (!zarvo_support::window_sizes::is_valid(stored)) continue;
    SavedWindowSize size;
    size.display.key = key;
    size.width = stored.width;
    size.height = stored.height;
    sizes.emplace(key, size);
  }
  return sizes;
}

bool merge_sizes(zarvo_support::window_sizes::WindowSizes& store, const SavedSizes& sizes) {
  bool changed = false;
  for (const auto& [display_key, size] : sizes) {
    // The JSON text takes only UTF-8; a display's name is whatever bytes the system gave.
    const std::string key = tavo_core::unicode::to_valid_utf8(display_key);
    auto it = store.find(key);
    const bool stored = it != store.end() && zarvo_support::window_sizes::is_valid(it->second);
    if (!stored && within_tolerance(size.width, size.display.width) &&
        within_tolerance(size.height, size.display.height)) {
      continue;
    }
    changed = zarvo_support::window_sizes::record_window_size(store, key, size.width, size.height) || changed;
  }
  return changed;
}

WindowSizesStore::WindowSizesStore(const std::filesystem::path& config_dir)
    : WindowSizesStore(config_dir, &WindowSizesStore::write_merged) {}

WindowSizesStore::~WindowSizesStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // The writer ends after what was handed over; it runs on this store, so the store waits.
  writer_.join();
}

tavo_core::Result<SavedSizes, std::string> read_json_store_or_default(const std::filesystem::path& file) {
  auto store = zarvo_support::window_sizes::read_json_store_or_default(file);
  if (!store) return tavo_core::err(std::move(store).error().message);
  return sizes_from_store(*store);
}

namespace {

// What cannot be read as a store is not ours to replace: nothing is written then.
tavo_core::Result<void, std::string> merge_into_file(const std::filesystem::path& file, const SavedSizes& sizes) {
  auto store = zarvo_support::window_sizes::read_json_store_or_default(file);
  if (!store) return tavo_core::err(std::move(store).error().message);
  if (!merge_sizes(*store, sizes)) return {};
  if (auto written = zarvo_support::window_sizes::write_json_store(file, *store); !written) {
    return tavo_core::err(std::move(written).error().message);
  }
  return {};
}

}  // namespace

tavo_core::Result<void, std::string> WindowSizesStore::write_merged(const std::filesystem::path& file,
                                                                    const SavedSizes& sizes) {
  // The file system throws on what it cannot take (a path that cannot be made); no exception
  // may end the writer thread, and the file stays as it was.
  try {
    return merge_into_file(file, sizes);
  } catch (const std::exception& e) {
    return tavo_core::err(std::string(e.what()));
  }
}

void WindowSizesStore::run_writer() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    // A newer save carries every size an older one has, so only the newest is written.
    const SavedSizes sizes = std::move(*pending_);
    pending_.reset();
    writing_ = true;
    lock.unlock();
    if (auto done = writer_fn_(file_, sizes); !done) {
      tavo_core::log::debug(kLogTarget, "could not save work window size: {}", done.error());
    }
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

tavo_core::Result<void, std::string> WindowSizesStore::save(const SavedSizes& sizes) {
  std::lock_guard lock(mutex_);
  if (!writer_.joinable()) {
    auto started = tavo_core::NamedThread::start("tavo-win-sizes", [this] { run_writer(); });
    if (!started) return tavo_core::err(started.error());
    writer_ = std::move(*started);
  }
  pending_ = sizes;
  changed_.notify_all();
  return {};
}

bool WindowSizesStore::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return !pending_ && !writing_; });
}

}  // namespace tavo_app::window_geometry
