// libFuzzer target over the backup file reader: any bytes are refused or give a header that
// the writer writes again, and what it writes reads back to the same header and payload.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tavo_storage/backup/file_format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto decoded = tavo_storage::backup::decode_backup_file(bytes);
  if (!decoded) return 0;
  const auto written = tavo_storage::backup::encode_backup_file(decoded->first, decoded->second);
  if (!written) __builtin_trap();
  const auto again = tavo_storage::backup::decode_backup_file(*written);
  if (!again || again->second != decoded->second) __builtin_trap();
  // Times are written at whole seconds, so only the second writing must match the first.
  const auto rewritten = tavo_storage::backup::encode_backup_file(again->first, again->second);
  if (!rewritten || *rewritten != *written) __builtin_trap();
  return 0;
}
