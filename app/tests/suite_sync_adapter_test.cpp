#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "state_fixture.hpp"
#include "tavo_testing/wait_until.hpp"
#include "tavo_app/orchestrator/store_sync_adapter.hpp"
#include "tavo_app/orchestrator/suite_pricing.hpp"
#include "tavo_app/services/billing.hpp"

namespace tavo_app::testing {
namespace {

class SuiteSyncAdapterTest : public StateFixture {
 protected:
  std::shared_ptr<orchestrator::StoreSyncAdapter> adapter() {
    return std::make_shared<orchestrator::StoreSyncAdapter>(paths.store_file(), dir.path() / "suite", state->store(),
                                                            state);
  }
  static tavo_zarvo::sync::MeetingEntryUpsert meeting(const std::string& id) {
    return {"pelu", id, "Standup", utc(2025, 3, 7, 9, 0), utc(2025, 3, 7, 9, 30)};
  }
};

TEST_F(SuiteSyncAdapterTest, AMeetingEntryGoesToTheWebhooksAndWithoutTheStateOnlyIntoTheStore) {
  auto sync_store = adapter();
  auto stored = sync_store->upsert_meeting_entry(meeting("m1"));
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->id, "pelu-m1");
  EXPECT_FALSE(webhooks->names().empty());
  const auto dispatched = webhooks->names().size();

  state.reset();
  auto later = sync_store->upsert_meeting_entry(meeting("m2"));
  ASSERT_TRUE(later) << later.error();
  auto found = sync_store->get_entry("pelu-m2");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ(webhooks->names().size(), dispatched);
}

TEST_F(SuiteSyncAdapterTest, ACatalogWriteThatChangesARowAsksForOneSnapshot) {
  add_project("Site");
  state::AppState::start_publisher(state);
  auto sync_store = adapter();
  const auto before = state->data_revision();
  tavo_storage::UpdateClient nothing{"nobody", {}, std::string("X"), {}, {}, {}};
  ASSERT_TRUE(sync_store->apply_catalog_changes({nothing}));
  EXPECT_EQ(state->data_revision(), before);
  tavo_storage::UpdateClient rename{client_ids.at("Acme"), {}, std::string("Acme AG"), {}, {}, {}};
  ASSERT_TRUE(sync_store->apply_catalog_changes({rename}));
  EXPECT_TRUE(tavo_testing::wait_until([&] { return state->data_revision() == before + 1; }));
  EXPECT_EQ(query_text("SELECT name FROM client WHERE name LIKE 'Acme%'"), "Acme AG");
}

TEST_F(SuiteSyncAdapterTest, PricingUsesTheBillingDefaultsOfTheMoment) {
  const auto pricing = orchestrator::suite_entry_pricing(state->services().billing);
  tavo_core::TimeEntry entry;
  entry.duration = 31;
  state->services().billing->replace({15, tavo_core::RoundingMode::up, "CHF"});
  EXPECT_EQ(pricing->billed_minutes({entry}, utc(2025, 3, 7, 12, 0)), 45);
  EXPECT_EQ(pricing->currency_code({entry}), "CHF");
  state->services().billing->replace({1, tavo_core::RoundingMode::nearest, "EUR"});
  EXPECT_EQ(pricing->billed_minutes({entry}, utc(2025, 3, 7, 12, 0)), 31);
  EXPECT_EQ(pricing->currency_code({entry}), "EUR");
}

}  // namespace
}  // namespace tavo_app::testing
