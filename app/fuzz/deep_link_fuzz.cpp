// libFuzzer target over the reading of tavo:// links: whatever the bytes, every check ends in
// an accepted link or a refusal, never a crash, a hang or an accepted value outside its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tavo_app/links/deeplink.hpp"
#include "tavo_core/unicode.hpp"

namespace {

namespace deeplink = tavo_app::orchestrator::deeplink;
namespace links = tavo_core::calc::links;
namespace unicode = tavo_core::unicode;

void check(bool holds) {
  if (!holds) std::abort();
}

void timer_link(std::string_view text) {
  auto link = deeplink::parse_timer_link(text);
  if (!link) return;
  if (const auto* start = std::get_if<links::AgentTimerLink::Start>(&link->action)) {
    check(!start->session.empty() && unicode::char_count(start->session) <= 160);
    check(!start->project.empty() && unicode::char_count(start->project) <= 200);
    check(!start->note || (!start->note->empty() && unicode::char_count(*start->note) <= 500));
    check(unicode::is_valid_utf8(start->session) && unicode::is_valid_utf8(start->project));
  } else {
    const auto& stop = std::get<links::AgentTimerLink::Stop>(link->action);
    check(!stop.session.empty() && unicode::char_count(stop.session) <= 160);
  }
}

void meeting_link(const links::UrlParts& parts) {
  auto meeting = deeplink::check_meeting_link(links::query_map(parts), "Meeting");
  if (!meeting) return;
  check(meeting->start < meeting->end);
  check(meeting->end.unix_millis() - meeting->start.unix_millis() < 86'400'000);
  check(!meeting->source.empty() && meeting->source.size() <= 64);
  check(!meeting->external_id.empty() && unicode::char_count(meeting->external_id) <= 128);
  check(!meeting->title.empty() && unicode::char_count(meeting->title) <= 200);
  (void)deeplink::collapse_whitespace(meeting->title);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  timer_link(text);
  if (auto parts = links::parse_url_parts(text)) {
    meeting_link(*parts);
    if (auto id = deeplink::client_link_id(parts->path)) check(!id->empty() && id->size() <= 64);
    for (const auto& pair : parts->query) check(unicode::is_valid_utf8(pair.key));
  }
  (void)deeplink::parse_link_time(std::string(text));
  (void)deeplink::collapse_whitespace(text);
  return 0;
}
