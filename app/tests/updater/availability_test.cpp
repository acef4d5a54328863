#include "tavo_app/updater/availability.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tavo_app::services::updater {
namespace {

using norr_plugin_updater::BundleType;
using tavo_core::Instant;

context::ContextConfig with_updater(const char* section) {
  auto config = *context::make_config();
  if (section == nullptr) return config;
  std::map<std::string, nlohmann::json, std::less<>> entries;
  entries["updater"] = nlohmann::json::parse(section);
  config.plugin_settings = context::PluginSettings::from(std::move(entries));
  return config;
}

TEST(UpdateAvailability, FollowsBundleTypeVariantAndConfiguration) {
  struct Case {
    BundleType bundle;
    variant::BuildVariant variant;
    const char* section;  // nullptr: the shipped one
    UpdateChannel channel;
  };
  using V = variant::BuildVariant;
  const Case cases[] = {
      {BundleType::appimage, V::normal, nullptr, UpdateChannel::in_app},
      {BundleType::appimage, V::probe, nullptr, UpdateChannel::not_configured},
      {BundleType::deb, V::normal, nullptr, UpdateChannel::none},
      {BundleType::rpm, V::normal, nullptr, UpdateChannel::none},
      {BundleType::none, V::normal, nullptr, UpdateChannel::none},
      {BundleType::none, V::probe, nullptr, UpdateChannel::none},
      {BundleType::appimage, V::normal, R"({"pubkey": "  ", "endpoints": ["https://u/x"]})", UpdateChannel::not_configured},
      {BundleType::appimage, V::normal, R"({"pubkey": "k", "endpoints": []})", UpdateChannel::not_configured},
      {BundleType::appimage, V::normal, R"({"pubkey": "k", "endpoints": "https://u/x"})", UpdateChannel::not_configured},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(availability(with_updater(c.section), c.bundle, c.variant), c.channel)
        << norr_plugin_updater::installer_name(c.bundle) << " " << static_cast<int>(c.variant) << " "
        << (c.section ? c.section : "shipped");
  }
}

TEST(UpdateSnapshotState, ShowsTheSlotOnlyForInAppUpdates) {
  tavo_app::updater::AvailableUpdateSlot slot;
  (void)tavo_app::updater::set_available_update(slot, std::string("0.20.0"));
  const auto in_app = snapshot_state(UpdateChannel::in_app, slot);
  EXPECT_EQ(in_app.channel, UpdateChannel::in_app);
  EXPECT_TRUE(in_app.can_check);
  EXPECT_EQ(in_app.available, "0.20.0");
  for (const auto channel : {UpdateChannel::none, UpdateChannel::not_configured}) {
    const auto facts = snapshot_state(channel, slot);
    EXPECT_EQ(facts.channel, channel);
    EXPECT_FALSE(facts.can_check);
    EXPECT_EQ(facts.available, std::nullopt);
  }
  tavo_app::updater::AvailableUpdateSlot empty;
  EXPECT_EQ(snapshot_state(UpdateChannel::in_app, empty).available, std::nullopt);
}

TEST(UpdateCheckDue, FollowsTheDueRule) {
  const Instant start = *Instant::from_unix(1'765'000'000);
  const auto at = [&](std::int64_t seconds) { return *start.plus_seconds(seconds); };
  struct Case {
    const char* name;
    bool automatic;
    std::int64_t now;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> next;
    bool due;
  };
  const Case cases[] = {
      {"off", false, 120, std::nullopt, std::nullopt, false},
      {"first wake-up, never checked", true, 60, std::nullopt, std::nullopt, true},
      {"before the first minute", true, 59, std::nullopt, std::nullopt, false},
      {"checked two hours ago", true, 60, -7200, std::nullopt, false},
      {"22 hours later", true, 79'200, -7200, std::nullopt, true},
      {"just before 24 h", true, 79'199, -7200, std::nullopt, false},
      {"checked in the future", true, 60, 3600, std::nullopt, true},
      {"planned next check not reached", true, 3599, std::nullopt, 3600, false},
      {"planned next check reached", true, 3600, std::nullopt, 3600, true},
      {"planned check wins over an old success", true, 100, -200'000, 3600, false},
      {"planned but off", false, 4000, std::nullopt, 3600, false},
  };
  for (const auto& c : cases) {
    const auto last = c.last ? std::optional<Instant>(at(*c.last)) : std::nullopt;
    const auto next = c.next ? std::optional<Instant>(at(*c.next)) : std::nullopt;
    EXPECT_EQ(check_due(c.automatic, at(c.now), start, last, next), c.due) << c.name;
  }
}

}  // namespace
}  // namespace tavo_app::services::updater
