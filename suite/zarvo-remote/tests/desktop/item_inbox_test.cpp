#include "zarvo_remote/desktop/item_inbox.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"

namespace zarvo_remote::desktop {
namespace {

namespace fs = std::filesystem;

wire::ItemId item(std::uint8_t last) {
  wire::ItemId id;
  id.bytes[15] = last;
  return id;
}

std::atomic<int> g_flushes{0};
int counting_flush(int fd) {
  ++g_flushes;
  return ::fsync(fd);
}

class ItemInboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_flushes = 0;
    inbox = std::move(ItemInbox::open(dir.path() / "staging", counting_flush).value());
  }
  // A sparse file of that size, last written `age` ago.
  fs::path staged(const std::string& name, std::uint64_t size, std::chrono::seconds age) {
    const fs::path path = inbox->folder() / name;
    std::ofstream(path).close();
    fs::resize_file(path, size);
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    return path;
  }

  tavo_testing::TempDir dir;
  std::unique_ptr<ItemInbox> inbox;
};

TEST_F(ItemInboxTest, WritesChunksAtTheirOffsetsCuttingWhatFollows) {
  const std::vector<std::uint8_t> first(100'000, 0x01);
  ASSERT_TRUE(inbox->write_chunk(item(1), 0, first));
  EXPECT_EQ(inbox->part_len(item(1)), 100'000U);
  const std::vector<std::uint8_t> chunk(kChunkSize, 0x02);
  ASSERT_TRUE(inbox->write_chunk(item(1), 3 * kChunkSize, chunk));
  EXPECT_EQ(inbox->part_len(item(1)), 4 * kChunkSize);
  EXPECT_EQ(inbox->part_path(item(1)).filename(), "00000000-0000-0000-0000-000000000001.part");

  ASSERT_TRUE(inbox->write_chunk(item(2), 0, {}));
  EXPECT_TRUE(fs::exists(inbox->part_path(item(2))));
  EXPECT_EQ(*inbox->part_sha256_hex(item(2)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  ASSERT_TRUE(inbox->remove_part(item(2)));
  EXPECT_EQ(inbox->part_len(item(2)), 0U);
  EXPECT_FALSE(inbox->remove_part(item(2)));
}

TEST_F(ItemInboxTest, FlushesOnlyWhenAWriteCrossesIntoAnotherFourMebibyteBlock) {
  const std::vector<std::uint8_t> chunk(kChunkSize, 0x07);
  ASSERT_TRUE(inbox->write_chunk(item(1), 4'161'536, chunk));  // ends at 4,194,304
  EXPECT_EQ(g_flushes, 1);
  ASSERT_TRUE(inbox->write_chunk(item(1), 4'194'304, chunk));
  EXPECT_EQ(g_flushes, 1);
  for (std::uint64_t index = 0; index < 400; ++index) ASSERT_TRUE(inbox->write_chunk(item(2), index * kChunkSize, chunk));
  // 400 chunks fill 12.5 MiB: three block boundaries crossed.
  EXPECT_EQ(g_flushes, 1 + 3);
  ASSERT_TRUE(inbox->sync_part(item(2)));
  EXPECT_EQ(g_flushes, 5);
}

TEST_F(ItemInboxTest, HashesThePartFile) {
  std::vector<std::uint8_t> bytes(600'000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> abc = {'a', 'b', 'c'};
  ASSERT_TRUE(inbox->write_chunk(item(3), 0, abc));
  EXPECT_EQ(*inbox->part_sha256_hex(item(3)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // More than two read blocks; the value of Python's hashlib.
  ASSERT_TRUE(inbox->write_chunk(item(4), 0, bytes));
  EXPECT_EQ(*inbox->part_sha256_hex(item(4)), "7a4dc6b01fe350c58c44666461202efde42ce86ee8db7ff5776f5440ab37fcf0");
  EXPECT_FALSE(inbox->part_sha256_hex(item(9)));
}

TEST_F(ItemInboxTest, ReservesWithinTheLimitCountingUnreservedStagedBytesOnce) {
  staged("leftover", 1'000, std::chrono::seconds(0));
  EXPECT_TRUE(inbox->reserve(item(1), 500, 2'000));
  EXPECT_FALSE(inbox->reserve(item(2), 600, 2'000));
  EXPECT_TRUE(inbox->reserve(item(2), 500, 2'000));
  // A second reservation of the same item replaces the first.
  EXPECT_TRUE(inbox->reserve(item(2), 500, 2'000));
  inbox->release(item(1));
  EXPECT_TRUE(inbox->reserve(item(3), 500, 2'000));
  // The part already written of a reserved item counts inside its reservation.
  ASSERT_TRUE(inbox->write_chunk(item(3), 0, std::vector<std::uint8_t>(400)));
  EXPECT_TRUE(inbox->reserve(item(4), 0, 2'000));
}

TEST_F(ItemInboxTest, FreesSpaceFromTheOldestUnprotectedFilesOnly) {
  const fs::path oldest = staged("a-old", 1'000'000'000, std::chrono::hours(5));
  const fs::path older = staged("b-old", 1'000'000'000, std::chrono::hours(3));
  const fs::path recent = staged("c-recent", 1'000'000'000, std::chrono::minutes(30));
  const fs::path kept = staged(inbox->part_path(item(1)).filename().string(), 10, std::chrono::hours(9));
  const fs::path reserved = staged(inbox->part_path(item(2)).filename().string(), 10, std::chrono::hours(9));
  ASSERT_TRUE(inbox->reserve(item(2), 10, kInboxLimit * 10));
  EXPECT_EQ(inbox->total_staged_bytes(), 3'000'000'020U);
  inbox->free_space(500'000'000, item(1));
  EXPECT_FALSE(fs::exists(oldest));
  EXPECT_TRUE(fs::exists(older));
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(reserved));
  inbox->free_space(kInboxLimit * 10, item(1));
  EXPECT_FALSE(fs::exists(older));
  EXPECT_TRUE(fs::exists(recent));
}

TEST_F(ItemInboxTest, PurgesFilesUntouchedForTwoWeeks) {
  const fs::path stale = staged("stale", 5, std::chrono::hours(24 * 14 + 1));
  const fs::path young = staged("young", 5, std::chrono::hours(24 * 13));
  const fs::path reserved = staged(inbox->part_path(item(2)).filename().string(), 5, std::chrono::hours(24 * 30));
  ASSERT_TRUE(inbox->reserve(item(2), 5, kInboxLimit));
  ASSERT_TRUE(inbox->purge_stale_parts());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(reserved));
  fs::remove_all(inbox->folder());
  EXPECT_FALSE(inbox->purge_stale_parts());
}

}  // namespace
}  // namespace zarvo_remote::desktop
