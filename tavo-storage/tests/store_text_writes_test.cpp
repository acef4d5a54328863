#include <gtest/gtest.h>

#include "store_writes_support.hpp"

namespace tavo_storage {
namespace {

using tavo_core::Instant;
using testing::at;

class StoreTextWrites : public testing::WritePathFixture {
 protected:
  std::string database_dump() {
    return entries_dump() + "#" +
           query_text("SELECT group_concat(id || '|' || ifnull(name,'') || '|' || ifnull(color,''), ';') FROM "
                      "(SELECT * FROM client ORDER BY id)") +
           "#" +
           query_text("SELECT group_concat(id || '|' || ifnull(name,'') || '|' || ifnull(project_description,''), ';') "
                      "FROM (SELECT * FROM project ORDER BY id)");
  }
};
INSTANTIATE_TEST_SUITE_P(Paths, StoreTextWrites, ::testing::Bool(), testing::path_name);

ManualEntryInput manual_entry() {
  ManualEntryInput input;
  input.client_id = "acme";
  input.project_id = "site";
  input.description = "Design";
  input.start_time = at(8, 0);
  input.end_time = at(9, 0);
  return input;
}

// Bytes that are no UTF-8 text would make every later read of the row fail.
TEST_P(StoreTextWrites, TextThatIsNotUtf8IsRefusedNamingTheFieldAndNothingIsWritten) {
  const std::string bad_texts[] = {"\xFF\xFE", "Caf\xC3", "x\xED\xA0\x80y", "\xC0\xAF"};
  const Instant now = at(12, 0);
  for (const auto& bad : bad_texts) {
    const std::string before = database_dump();
    const std::size_t notified_before = notified.size();
    auto expect_refused = [&](const auto& result, const char* field) {
      ASSERT_FALSE(result) << field;
      const ValidationError* validation = result.error().validation();
      ASSERT_NE(validation, nullptr) << result.error().message();
      EXPECT_EQ(validation->kind, ValidationError::Kind::InvalidText);
      EXPECT_EQ(validation->field, field);
      EXPECT_EQ(result.error().message(), std::string(field) + " is not valid UTF-8 text");
    };

    ClientInput client;
    client.name = bad;
    expect_refused(store().create_client(client, now), "Client name");
    client.name = "Gamma";
    client.color = bad;
    expect_refused(store().create_client(client, now), "Color");
    expect_refused(store().update_client("acme", client, now), "Color");

    ProjectInput project;
    project.name = bad;
    expect_refused(store().create_project("acme", project, now), "Project name");
    project.name = "Plan";
    project.project_description = bad;
    expect_refused(store().create_project("acme", project, now), "Project description");

    auto entry = manual_entry();
    entry.description = bad;
    expect_refused(store().create_entry(entry, now), "Description");
    entry.description = "Design";
    entry.notes = bad;
    expect_refused(store().create_entry(entry, now), "Notes");
    expect_refused(store().start_timer("site", bad, at(11, 0), false, now), "Description");

    EXPECT_EQ(database_dump(), before) << bad;
    EXPECT_EQ(notified.size(), notified_before) << bad;
  }

  // Every read still works, and so does the next write.
  EXPECT_TRUE(store().list_clients());
  EXPECT_TRUE(store().list_entries());
  EXPECT_TRUE(store().search_entries("design", 10));
  ClientInput next;
  next.name = "Gamma";
  auto created = store().create_client(next, now);
  ASSERT_TRUE(created) << created.error().message();
  EXPECT_TRUE(store().create_entry(manual_entry(), now));
}

}  // namespace
}  // namespace tavo_storage
