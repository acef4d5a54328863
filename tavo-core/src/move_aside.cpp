#include "tavo_core/move_aside.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

namespace tavo_core::file_io {

namespace {

bool exists_at(const std::filesystem::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
  return std::filesystem::path(path.native() + std::string(suffix));
}

// A rename that fails with EEXIST instead of replacing the target.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse to replace: look first.
  if (exists_at(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Result<std::optional<std::filesystem::path>, std::error_code> move_aside(std::span<const AsideFile> files,
                                                                         const std::filesystem::path& target) {
  std::vector<const AsideFile*> present;
  for (const auto& file : files)
    if (exists_at(file.source)) present.push_back(&file);
  if (present.empty()) return std::optional<std::filesystem::path>();

  std::optional<std::filesystem::path> first;
  for (int attempt = 1;; ++attempt) {
    const auto stem = attempt == 1 ? target : with_suffix(target, "-" + std::to_string(attempt));
    bool taken = false;
    for (const auto* file : present) taken = taken || exists_at(with_suffix(stem, file->suffix));
    if (taken) continue;
    bool raced = false;
    while (!present.empty()) {
      const auto to = with_suffix(stem, present.front()->suffix);
      const int error = rename_no_replace(present.front()->source, to);
      // Another process took the name after the look: the rest tries the next name.
      if (error == EEXIST) {
        raced = true;
        break;
      }
      if (error != 0) return err(std::error_code(error, std::generic_category()));
      if (!first) first = to;
      present.erase(present.begin());
    }
    if (!raced) return first;
  }
}

}  // namespace tavo_core::file_io
