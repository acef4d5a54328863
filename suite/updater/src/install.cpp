#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "norr_plugin_updater/updater.hpp"
#include "tavo_core/log.hpp"

namespace norr_plugin_updater {

namespace {

using tavo_core::err;
using tavo_core::Result;
using Kind = UpdaterError::Kind;
namespace fs = std::filesystem;

constexpr std::string_view kLog = "norr_plugin_updater::updater";

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

bool is_zip(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.size() >= 4 && (starts_with_bytes(bytes, "PK\x03\x04"sv) || starts_with_bytes(bytes, "PK\x05\x06"sv) ||
                            starts_with_bytes(bytes, "PK\x07\x08"sv)))
    return true;
  return bytes.size() >= 8 && starts_with_bytes(bytes, "PK00PK\x03\x04"sv);
}

// An ELF program (executable or position-independent) for the machine this program runs on.
bool is_program_for_this_machine(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.size() < 20 || !starts_with_bytes(bytes, "\x7F" "ELF"sv)) return false;
#if defined(__x86_64__)
  constexpr unsigned kMachine = 62;
#elif defined(__aarch64__)
  constexpr unsigned kMachine = 183;
#endif
  // 64-bit, little-endian: e_type at 16, e_machine at 18.
  if (bytes[4] != 2 || bytes[5] != 1) return false;
  const auto half = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8);
  };
  const unsigned type = half(16);
  return (type == 2 || type == 3) && half(18) == kMachine;
}

std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    for (auto& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string text;
  for (const auto b : bytes) text += kChars[b % (sizeof kChars - 1)];
  return text;
}

// A folder that is removed with its content when the object goes.
class TempFolder {
 public:
  static Result<TempFolder, UpdaterError> make(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base = tmp != nullptr && *tmp != '\0' ? fs::path(tmp) : fs::path("/tmp");
    for (int attempt = 0; attempt < 16; ++attempt) {
      auto path = base / (prefix + random_suffix());
      if (::mkdir(path.c_str(), 0700) == 0) return TempFolder(std::move(path));
      if (errno != EEXIST) return err(UpdaterError::io_errno(errno));
    }
    return err(UpdaterError::io_errno(EEXIST));
  }
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder& operator=(TempFolder&&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit TempFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

struct ZipClose {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

UpdaterError extract_error(std::string text) { return UpdaterError::of(Kind::Extract, std::move(text)); }

Result<std::string, UpdaterError> read_entry(zip_t* archive, zip_uint64_t index, zip_uint64_t size) {
  std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive, index, 0));
  if (!file) return err(extract_error(zip_strerror(archive)));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  zip_int64_t read = 0;
  while (static_cast<zip_uint64_t>(read) < size) {
    const auto n = zip_fread(file.get(), bytes.data() + read, size - static_cast<zip_uint64_t>(read));
    if (n <= 0) return err(extract_error(zip_file_strerror(file.get())));
    read += n;
  }
  return bytes;
}

Result<void, UpdaterError> write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(UpdaterError::io_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Every entry is extracted into the folder (links and names outside it refused); the program
// is the first top-level entry, in archive order, that is an ELF program for this machine.
Result<std::string, UpdaterError> program_from_zip(std::string_view package, const Update& update) {
  TAVO_ASSIGN_OR_RETURN(const auto folder, TempFolder::make(fmt::format("{}-{}-updater-", update.app_name, update.version)));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
  if (source == nullptr) {
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return err(extract_error(text));
  }
  std::unique_ptr<zip_t, ZipClose> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    zip_source_free(source);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return err(extract_error(text));
  }
  zip_error_fini(&error);
  std::optional<std::string> program;
  const auto count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t stat;
    if (zip_stat_index(archive.get(), index, 0, &stat) != 0) return err(extract_error(zip_strerror(archive.get())));
    const std::string name = stat.name;
    const fs::path relative = fs::path(name).lexically_normal();
    if (name.empty() || relative.is_absolute() || relative.empty() || *relative.begin() == "..")
      return err(extract_error(fmt::format("the archive entry {} lies outside the extraction folder", name)));
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
      return err(extract_error(fmt::format("the archive entry {} is a link", name)));
    const fs::path target = folder.path() / relative;
    std::error_code ec;
    if (name.back() == '/') {
      fs::create_directories(target, ec);
      if (ec) return err(UpdaterError::of(Kind::Io, ec.message()));
      continue;
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec) return err(UpdaterError::of(Kind::Io, ec.message()));
    TAVO_ASSIGN_OR_RETURN(auto bytes, read_entry(archive.get(), index, stat.size));
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return err(UpdaterError::io_errno(errno));
    auto written = write_whole(fd, bytes);
    ::close(fd);
    if (!written) return err(std::move(written).error());
    const bool top_level = std::distance(relative.begin(), relative.end()) == 1;
    if (!program && top_level && is_program_for_this_machine(bytes)) program = std::move(bytes);
  }
  if (!program) return err(UpdaterError::of(Kind::BinaryNotFoundInArchive));
  return std::move(*program);
}

Result<void, UpdaterError> flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err(UpdaterError::io_errno(errno));
  const int synced = ::fsync(fd);
  const int saved = errno;
  ::close(fd);
  if (synced != 0) return err(UpdaterError::io_errno(saved));
  return {};
}

// Writes the new program beside the target: a fresh name, executable, flushed.
Result<fs::path, UpdaterError> write_new_program(const fs::path& target, const std::string& version,
                                                 std::string_view program) {
  const auto folder = target.parent_path();
  const auto name = target.filename().string();
  for (int attempt = 0; attempt < 16; ++attempt) {
    const auto path = folder / fmt::format(".{}.{}.new-{}", name, version, random_suffix());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return err(UpdaterError::io_errno(errno));
    }
    auto written = write_whole(fd, program);
    if (written && ::fchmod(fd, 0755) != 0) written = err(UpdaterError::io_errno(errno));
    if (written && ::fsync(fd) != 0) written = err(UpdaterError::io_errno(errno));
    ::close(fd);
    if (!written) {
      ::unlink(path.c_str());
      return err(std::move(written).error());
    }
    return path;
  }
  return err(UpdaterError::io_errno(EEXIST));
}

fs::path previous_path(const fs::path& program) {
  return program.parent_path() / fmt::format(".{}.previous", program.filename().string());
}

// Descriptors of this process must not reach the restarted program.
void close_descriptors_on_exec() {
  std::error_code ec;
  std::vector<int> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
    const auto name = entry.path().filename().string();
    fds.push_back(std::atoi(name.c_str()));
  }
  for (const int fd : fds) {
    if (fd <= 2) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

void remove_previous_program(const fs::path& program) { ::unlink(previous_path(program).c_str()); }

Result<void, UpdaterError> Update::install(std::string_view package) const {
  std::string program;
  if (is_zip(package)) {
    TAVO_ASSIGN_OR_RETURN(program, program_from_zip(package, *this));
  } else if (is_program_for_this_machine(package)) {
    program = std::string(package);
  } else {
    return err(UpdaterError::of(Kind::InvalidUpdaterFormat));
  }
  const fs::path& target = program_path;
  TAVO_ASSIGN_OR_RETURN(const auto fresh, write_new_program(target, version, program));
  const auto previous = previous_path(target);
  ::unlink(previous.c_str());
  if (::link(target.c_str(), previous.c_str()) != 0) {
    const int saved = errno;
    ::unlink(fresh.c_str());
    return err(UpdaterError::io_errno(saved));
  }
  const auto restore = [&](int number) {
    ::rename(previous.c_str(), target.c_str());
    ::unlink(fresh.c_str());
    (void)flush_folder(target.parent_path());
    return err(UpdaterError::io_errno(number));
  };
  if (on_before_exit) {
    tavo_core::log::write(tavo_core::log::Level::debug, kLog, "running on_before_exit hook");
    (*on_before_exit)();
  }
  if (::rename(fresh.c_str(), target.c_str()) != 0) return restore(errno);
  (void)flush_folder(target.parent_path());
  std::fflush(nullptr);
  if (!pass_relaunch_args) std::_Exit(0);
  std::vector<std::string> args{target.string()};
  if (relaunch_args.size() > 1) args.insert(args.end(), relaunch_args.begin() + 1, relaunch_args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  tavo_core::log::write(tavo_core::log::Level::debug, kLog, fmt::format("Executing updated program {}", target.string()));
  close_descriptors_on_exec();
  ::execv(target.c_str(), argv.data());
  return restore(errno);
}

}  // namespace norr_plugin_updater
