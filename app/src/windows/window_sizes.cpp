#include "tavo_app/windows/window_sizes.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "tavo_core/file_io.hpp"
#include "tavo_core/log.hpp"
#include "tavo_core/unicode.hpp"

namespace tavo_app::window_geometry {

namespace {

std::optional<double> number(const nlohmann::json& member, const char* key) {
  auto it = member.find(key);
  if (it == member.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!valid_length(value)) return std::nullopt;
  return value;
}

nlohmann::json member_of(double width, double height) {
  nlohmann::json member = nlohmann::json::object();
  member["width"] = width;
  member["height"] = height;
  return member;
}

// The compact text: displays in key order, each "width" before "height".
std::string document_text(const nlohmann::json& document) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, member] : document.items()) {
    if (!member.is_object() || !member.contains("width") || !member.contains("height")) {
      out[key] = nlohmann::ordered_json::parse(member.dump());
      continue;
    }
    nlohmann::ordered_json size = nlohmann::ordered_json::object();
    size["width"] = nlohmann::ordered_json::parse(member["width"].dump());
    size["height"] = nlohmann::ordered_json::parse(member["height"].dump());
    out[key] = std::move(size);
  }
  return out.dump();
}

}  // namespace

std::string window_sizes_text(const nlohmann::json& document) { return document_text(document); }

SavedSizes sizes_from_document(const nlohmann::json& document) {
  SavedSizes sizes;
  if (!document.is_object()) return sizes;
  for (const auto& [key, member] : document.items()) {
    if (!member.is_object()) continue;
    auto width = number(member, "width");
    auto height = number(member, "height");
    if (!width || !height) continue;
    SavedWindowSize size;
    size.display.key = key;
    size.width = *width;
    size.height = *height;
    sizes.emplace(key, size);
  }
  return sizes;
}

bool merge_sizes(nlohmann::json& document, const SavedSizes& sizes) {
  if (!document.is_object()) document = nlohmann::json::object();
  bool changed = false;
  for (const auto& [display_key, size] : sizes) {
    // The JSON text takes only UTF-8; a display's name is whatever bytes the system gave.
    const std::string key = tavo_core::unicode::to_valid_utf8(display_key);
    auto it = document.find(key);
    std::optional<double> width, height;
    if (it != document.end() && it->is_object()) {
      width = number(*it, "width");
      height = number(*it, "height");
    }
    if (width && height) {
      if (within_tolerance(size.width, *width) && within_tolerance(size.height, *height)) continue;
    } else if (within_tolerance(size.width, size.display.width) && within_tolerance(size.height, size.display.height)) {
      continue;
    }
    document[key] = member_of(size.width, size.height);
    changed = true;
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
  auto text = tavo_core::file_io::read_file(file);
  if (!text) {
    if (text.error() == std::errc::no_such_file_or_directory) return SavedSizes{};
    return tavo_core::err(text.error().message());
  }
  auto document = nlohmann::json::parse(*text, nullptr, false);
  if (document.is_discarded()) return tavo_core::err(std::string("the file is not JSON"));
  return sizes_from_document(document);
}

namespace {

tavo_core::Result<void, std::string> merge_into_file(const std::filesystem::path& file, const SavedSizes& sizes) {
  nlohmann::json document = nlohmann::json::object();
  auto text = tavo_core::file_io::read_file(file);
  if (text) {
    document = nlohmann::json::parse(*text, nullptr, false);
    // What cannot be read as ours is not ours to replace.
    if (document.is_discarded() || !document.is_object()) {
      return tavo_core::err(std::string("the file is not a JSON object"));
    }
  } else if (text.error() != std::errc::no_such_file_or_directory) {
    return tavo_core::err(text.error().message());
  }
  if (!merge_sizes(document, sizes)) return {};
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return tavo_core::err(ec.message());
  if (auto written = tavo_core::file_io::write_atomically(file, document_text(document)); !written) {
    return tavo_core::err(written.error().message());
  }
  return {};
}

}  // namespace

tavo_core::Result<void, std::string> WindowSizesStore::write_merged(const std::filesystem::path& file,
                                                                    const SavedSizes& sizes) {
  // The JSON library and the file system throw on what they cannot take; no exception may
  // end the writer thread, and the file stays as it was.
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
