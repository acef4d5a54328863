#include "zarvo_remote/desktop/item_inbox.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <vector>

#include "tavo_core/file_io.hpp"
#include "zarvo_remote/hex.hpp"

namespace zarvo_remote::desktop {

namespace {

using tavo_core::file_io::Descriptor;
using tavo_core::file_io::last_os_error;
namespace fs = std::filesystem;

constexpr std::size_t kHashBlock = 262'144;

struct Entry {
  fs::path path;
  fs::file_time_type written;
  std::uint64_t size = 0;
};

std::vector<Entry> list_entries(const fs::path& folder, std::error_code& error) {
  std::vector<Entry> entries;
  fs::directory_iterator it(folder, error);
  if (error) return entries;
  for (const fs::directory_entry& entry : it) {
    std::error_code ignored;
    Entry e{entry.path(), entry.last_write_time(ignored), 0};
    const auto size = entry.is_regular_file(ignored) ? entry.file_size(ignored) : 0;
    e.size = size == static_cast<std::uintmax_t>(-1) ? 0 : size;
    entries.push_back(std::move(e));
  }
  return entries;
}

// Written more than `age` ago and not in the future.
bool older_than(fs::file_time_type written, std::chrono::seconds age) {
  const auto now = fs::file_time_type::clock::now();
  return written <= now && now - written > age;
}

}  // namespace

tavo_core::Result<std::unique_ptr<ItemInbox>, std::error_code> ItemInbox::open(fs::path folder, Flush flush) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return tavo_core::err(error);
  return std::unique_ptr<ItemInbox>(new ItemInbox(std::move(folder), flush != nullptr ? flush : ::fsync));
}

fs::path ItemInbox::part_path(const wire::ItemId& item) const { return folder_ / (wire::item_id_text(item) + ".part"); }

std::uint64_t ItemInbox::part_len(const wire::ItemId& item) const {
  std::error_code error;
  const auto size = fs::file_size(part_path(item), error);
  return error ? 0 : size;
}

std::uint64_t ItemInbox::total_staged_bytes() const {
  std::error_code error;
  std::uint64_t total = 0;
  for (const Entry& entry : list_entries(folder_, error)) total += entry.size;
  return total;
}

bool ItemInbox::reserve(const wire::ItemId& item, std::uint64_t size, std::uint64_t limit) {
  std::lock_guard lock(reservations_mutex_);
  reservations_.erase(item);
  std::uint64_t reserved = 0;
  std::uint64_t reserved_on_disk = 0;
  for (const auto& [other, bytes] : reservations_) {
    reserved += bytes;
    reserved_on_disk += part_len(other);
  }
  const std::uint64_t own = part_len(item);
  const std::uint64_t staged = total_staged_bytes();
  const std::uint64_t unreserved = staged > reserved_on_disk + own ? staged - reserved_on_disk - own : 0;
  if (reserved + size + unreserved > limit) return false;
  reservations_[item] = size;
  return true;
}

void ItemInbox::release(const wire::ItemId& item) {
  std::lock_guard lock(reservations_mutex_);
  reservations_.erase(item);
}

tavo_core::Result<void, std::error_code> ItemInbox::write_chunk(const wire::ItemId& item, std::uint64_t offset,
                                                               std::span<const std::uint8_t> bytes) {
  Descriptor file(::open(part_path(item).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!file.valid()) return tavo_core::err(last_os_error());
  if (::ftruncate(file.get(), static_cast<off_t>(offset)) != 0) return tavo_core::err(last_os_error());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::pwrite(file.get(), bytes.data() + written, bytes.size() - written,
                               static_cast<off_t>(offset + written));
    if (n < 0) {
      if (errno == EINTR) continue;
      return tavo_core::err(last_os_error());
    }
    written += static_cast<std::size_t>(n);
  }
  // Flushed once per 4 MiB block crossed, not after every chunk.
  if ((offset ^ (offset + bytes.size())) >= kFlushBlock && flush_(file.get()) != 0) {
    return tavo_core::err(last_os_error());
  }
  if (file.close() != 0) return tavo_core::err(last_os_error());
  return tavo_core::ok;
}

tavo_core::Result<void, std::error_code> ItemInbox::sync_part(const wire::ItemId& item) {
  Descriptor file(::open(part_path(item).c_str(), O_WRONLY | O_CLOEXEC));
  if (!file.valid()) return tavo_core::err(last_os_error());
  if (flush_(file.get()) != 0) return tavo_core::err(last_os_error());
  if (file.close() != 0) return tavo_core::err(last_os_error());
  return tavo_core::ok;
}

tavo_core::Result<void, std::error_code> ItemInbox::remove_part(const wire::ItemId& item) {
  if (::unlink(part_path(item).c_str()) != 0) return tavo_core::err(last_os_error());
  return tavo_core::ok;
}

tavo_core::Result<std::string, std::error_code> ItemInbox::part_sha256_hex(const wire::ItemId& item) const {
  Descriptor file(::open(part_path(item).c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return tavo_core::err(last_os_error());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::vector<std::uint8_t> block(kHashBlock);
  for (;;) {
    const ssize_t n = ::read(file.get(), block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) break;
      return tavo_core::err(last_os_error());
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
  }
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
  return hex_encode(digest);
}

void ItemInbox::free_space(std::uint64_t amount, const wire::ItemId& keep) {
  std::error_code error;
  std::vector<Entry> entries = list_entries(folder_, error);
  if (error) return;
  std::lock_guard lock(reservations_mutex_);
  std::set<fs::path> protected_paths{part_path(keep)};
  for (const auto& [item, bytes] : reservations_) protected_paths.insert(part_path(item));
  std::erase_if(entries, [&](const Entry& e) { return protected_paths.count(e.path) || !older_than(e.written, kFreeableAge); });
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.written != b.written ? a.written < b.written : a.path < b.path;
  });
  std::uint64_t freed = 0;
  for (const Entry& entry : entries) {
    if (freed >= amount) break;
    std::error_code removed;
    if (fs::remove(entry.path, removed) && !removed) freed += entry.size;
  }
}

tavo_core::Result<void, std::error_code> ItemInbox::purge_stale_parts() {
  std::error_code error;
  const std::vector<Entry> entries = list_entries(folder_, error);
  if (error) return tavo_core::err(error);
  std::lock_guard lock(reservations_mutex_);
  std::set<fs::path> protected_paths;
  for (const auto& [item, bytes] : reservations_) protected_paths.insert(part_path(item));
  for (const Entry& entry : entries) {
    if (protected_paths.count(entry.path) || !older_than(entry.written, kStaleAge)) continue;
    std::error_code ignored;
    fs::remove(entry.path, ignored);
  }
  return tavo_core::ok;
}

}  // namespace zarvo_remote::desktop
