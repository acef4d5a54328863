#pragma once
// The staging folder of items a phone is delivering: one part file per item
// ("<item id>.part"), the reservations of the items being received behind one mutex, the 2 GiB
// bound of what is staged, and the removal of old files. One inbox serves every session of a
// companion core. Every operation blocks on the file system (callers on the async runtime hand
// off to its blocking facility) and may run on any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>

#include "tavo_core/result.hpp"
#include "zarvo_remote/wire/msg.hpp"

namespace zarvo_remote::desktop {

inline constexpr std::uint64_t kChunkSize = 32'768;
inline constexpr std::uint64_t kLargestItem = 524'288'000;
inline constexpr std::uint64_t kInboxLimit = 2'147'483'648;
inline constexpr std::uint64_t kFlushBlock = 4'194'304;
inline constexpr std::chrono::seconds kFreeableAge{3'600};
inline constexpr std::chrono::seconds kStaleAge{1'209'600};

class ItemInbox {
 public:
  // The flush of a part file; replaceable so that tests can count flushes.
  using Flush = int (*)(int fd);

  // Creates the folder with any missing parents.
  static tavo_core::Result<std::unique_ptr<ItemInbox>, std::error_code> open(std::filesystem::path folder,
                                                                            Flush flush = nullptr);

  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path part_path(const wire::ItemId& item) const;
  // 0 when the part file is missing or cannot be looked at.
  std::uint64_t part_len(const wire::ItemId& item) const;
  // The sizes of every entry of the folder; what cannot be looked at counts 0.
  std::uint64_t total_staged_bytes() const;

  // Reserves `size` bytes for the item (replacing its earlier reservation) when the reserved
  // items, this one and the staged bytes of no reservation stay within `limit`.
  bool reserve(const wire::ItemId& item, std::uint64_t size, std::uint64_t limit);
  void release(const wire::ItemId& item);

  // Cuts or extends the part file to `offset` and writes the bytes there; flushes when the write
  // ends in another 4 MiB block than it starts.
  tavo_core::Result<void, std::error_code> write_chunk(const wire::ItemId& item, std::uint64_t offset,
                                                      std::span<const std::uint8_t> bytes);
  tavo_core::Result<void, std::error_code> sync_part(const wire::ItemId& item);
  tavo_core::Result<void, std::error_code> remove_part(const wire::ItemId& item);
  // 64 lower-case hexadecimal digits.
  tavo_core::Result<std::string, std::error_code> part_sha256_hex(const wire::ItemId& item) const;

  // Deletes unprotected entries last written more than an hour ago, oldest first, until
  // `amount` bytes are freed; the reserved items' part files and `keep`'s stay.
  void free_space(std::uint64_t amount, const wire::ItemId& keep);
  // Deletes unprotected entries last written more than 14 days ago.
  tavo_core::Result<void, std::error_code> purge_stale_parts();

 private:
  ItemInbox(std::filesystem::path folder, Flush flush) : folder_(std::move(folder)), flush_(flush) {}

  std::filesystem::path folder_;
  Flush flush_;
  mutable std::mutex reservations_mutex_;
  std::map<wire::ItemId, std::uint64_t> reservations_;
};

}  // namespace zarvo_remote::desktop
