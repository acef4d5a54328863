#pragma once
// A backup's or restore's private working folder beside the store file, removed with all its
// content when the owner goes out of scope, whichever way it leaves.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "tavo_storage/backup/files.hpp"

namespace tavo_storage::backup {

class WorkDir {
 public:
  // ".<prefix>-<uuid>" in the store file's folder.
  static StoreResult<WorkDir> create(const std::filesystem::path& store_file, std::string_view prefix) {
    TAVO_ASSIGN_OR_RETURN(auto path, make_work_dir(store_file, prefix));
    return WorkDir(std::move(path));
  }
  WorkDir(WorkDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  WorkDir& operator=(WorkDir&&) = delete;
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  ~WorkDir() {
    if (path_.empty()) return;
    std::error_code ignored;  // a leftover folder harms nothing; the next run makes its own
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit WorkDir(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace tavo_storage::backup
