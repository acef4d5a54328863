#include "zarvo_graph/event_consumer/event_cursor.hpp"

#include <charconv>
#include <string_view>

#include "random_id.hpp"
#include "tavo_core/file_io.hpp"
#include "tavo_core/unicode.hpp"
#include "zarvo_graph/event_consumer/file_name_safe.hpp"

namespace zarvo_graph::event_consumer {
namespace {

constexpr std::string_view kPrefix = "zarvo.lastSeenSeq.";

std::int64_t parse_cursor(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  constexpr std::uint64_t kMaxMagnitude = 9223372036854775807ULL;
  if (!negative) return magnitude > kMaxMagnitude ? 0 : static_cast<std::int64_t>(magnitude);
  if (magnitude > kMaxMagnitude + 1) return 0;
  return magnitude == kMaxMagnitude + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

}  // namespace

EventCursor::EventCursor(std::string consumer, const std::filesystem::path& folder)
    : consumer_(std::move(consumer)),
      path_(folder / (std::string(kPrefix) + file_name_safe(consumer_))),
      drain_gate_(std::make_shared<DrainGate>()) {}

std::int64_t EventCursor::load() const {
  const auto text = tavo_core::file_io::read_file(path_);
  if (!text || !tavo_core::unicode::is_valid_utf8(*text)) return 0;
  return parse_cursor(tavo_core::unicode::trim(*text));
}

GraphStatus EventCursor::store(std::int64_t value) const {
  std::error_code ec;
  std::filesystem::create_directories(path_.parent_path(), ec);
  if (ec) return tavo_core::err(GraphError(ec));
  auto bytes = detail::random_bytes();
  if (!bytes) return tavo_core::err(std::move(bytes).error());
  const std::string unique = detail::uuid_v4_text(*bytes, false);
  tavo_core::file_io::AtomicWrite how;
  // The extension of the cursor's name gives way to the temporary's.
  how.temporary_name = [&unique](const std::string& name) {
    const auto dot = name.rfind('.');
    return (dot == std::string::npos ? name + "." : name.substr(0, dot + 1)) + unique + ".tmp";
  };
  if (auto written = tavo_core::file_io::write_atomically(path_, std::to_string(value), how); !written)
    return tavo_core::err(GraphError(written.error()));
  return tavo_core::ok;
}

}  // namespace zarvo_graph::event_consumer
