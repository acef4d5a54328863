// The suite store's row mappers on rows shaped as other writers leave them.

#include <gtest/gtest.h>

#include <string>

#include "zarvo_graph/core_store/action_registration.hpp"
#include "zarvo_graph/core_store/catalog_records.hpp"
#include "zarvo_graph/core_store/queued_action.hpp"
#include "zarvo_graph/edge_record.hpp"
#include "zarvo_graph/event_record.hpp"
#include "zarvo_graph/node_record.hpp"
#include "zarvo_graph/string_list.hpp"

namespace zarvo_graph {
namespace {

using tavo_core::Instant;

// One row of a SELECT of literal values: the mappers read columns by name, so a row needs no
// table.
class OneRow {
 public:
  explicit OneRow(const std::string& select) {
    auto db = sqlite::Connection::open_memory();
    EXPECT_TRUE(db);
    db_ = std::move(db).value();
    auto statement = db_.prepare(select);
    EXPECT_TRUE(statement) << select;
    statement_ = std::move(statement).value();
    auto row = statement_.step();
    EXPECT_TRUE(row && *row) << select;
  }
  const sqlite::Statement& row() const { return statement_; }

 private:
  sqlite::Connection db_;
  sqlite::Statement statement_;
};

Instant at(std::int64_t seconds, std::uint32_t nanos = 0) { return *Instant::from_unix(seconds, nanos); }

constexpr const char* kTimes = "'2024-05-01 10:00:00.000' AS createdAt, '2024-05-01 10:00:00.000' AS updatedAt";

std::string engagement(const std::string& status, const std::string& rate) {
  return "SELECT 'e1' AS id, 'Website' AS title, 'o1' AS orgId, NULL AS contactId, " + status + " AS status, " + rate +
         " AS defaultHourlyRate, 'EUR' AS currencyCode, " + kTimes;
}

TEST(RecordRows, EngagementStatusAndRate) {
  struct Case {
    const char* status;
    const char* rate;
    bool ok;
    bool archived;
    std::optional<double> rate_read;
  };
  const Case cases[] = {
      {"'archived'", "NULL", true, true, std::nullopt},  {"'Archived'", "95", true, false, 95.0},
      {"'active'", "95.5", true, false, 95.5},           {"NULL", "95", false, false, std::nullopt},
      {"'active'", "'95'", false, false, std::nullopt},  {"'active'", "x'01'", false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.rate);
    OneRow r(engagement(c.status, c.rate));
    auto e = Engagement::from_row(r.row());
    ASSERT_EQ(bool(e), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(e->archived, c.archived);
    EXPECT_EQ(e->default_hourly_rate, c.rate_read);
    EXPECT_EQ(e->org_id, "o1");
    EXPECT_FALSE(e->contact_id);
  }
}

TEST(RecordRows, OrganizationColourIsOptionalInEveryWay) {
  const std::string base = "SELECT 'o1' AS id, 'Müller' AS name, NULL AS domain, 'DE1' AS vatId, NULL AS address, ";
  OneRow without(base + kTimes);
  auto old = Organization::from_row(without.row());
  ASSERT_TRUE(old) << old.error().message;
  EXPECT_FALSE(old->color);
  EXPECT_EQ(old->vat_id, "DE1");
  OneRow numeric(base + "42 AS color, " + kTimes);
  auto odd = Organization::from_row(numeric.row());
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->color);
  OneRow red(base + "'#f00' AS color, " + kTimes);
  EXPECT_EQ(Organization::from_row(red.row())->color, "#f00");
}

TEST(RecordRows, ContactListsReadLeniently) {
  struct Case {
    const char* emails;
    std::vector<std::string> read;
  };
  const Case cases[] = {
      {"'[\"a@b.de\",\"c@d.de\"]'", {"a@b.de", "c@d.de"}},
      {"'[\"a@b.de\"] \t\r\n'", {"a@b.de"}},
      {"'a@b.de'", {}},
      {"'[\"a@b.de\", 7]'", {}},
      {"'[\"a@b.de\"] x'", {}},
      {"NULL", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emails);
    OneRow r(std::string("SELECT 'c1' AS id, 'Anna' AS displayName, ") + c.emails +
             " AS emails, '[]' AS phones, NULL AS orgId, NULL AS notes, '[\"x\"]' AS mergedRefs, " + kTimes);
    auto contact = Contact::from_row(r.row());
    ASSERT_TRUE(contact) << contact.error().message;
    EXPECT_EQ(contact->emails, c.read);
    EXPECT_EQ(contact->merged_refs, std::vector<std::string>{"x"});
  }
}

TEST(RecordRows, TimestampsInEveryStoredForm) {
  struct Case {
    const char* value;
    std::optional<Instant> read;
  };
  const Case cases[] = {
      {"0", at(0)},
      {"0.5", at(0, 500'000'000)},
      {"'2024-05-01'", at(1714521600)},
      {"' 2024-05-01 10:20:30.25 '", at(1714558830, 250'000'000)},
      {"'2024-05-01T10:20:30+02:00'", at(1714551630)},
      {"'2024-05-01T10:20'", at(1714558800)},
      {"'01.05.2024'", std::nullopt},
      {"NULL", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    OneRow r(std::string("SELECT 'o1' AS id, 'n' AS name, NULL AS domain, NULL AS vatId, NULL AS address, ") +
             c.value + " AS createdAt, 0 AS updatedAt");
    auto o = Organization::from_row(r.row());
    if (!c.read) {
      ASSERT_FALSE(o);
      EXPECT_NE(o.error().message.find("column createdAt is not a date"), std::string::npos) << o.error().message;
      continue;
    }
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->created_at, *c.read);
  }
}

TEST(RecordRows, RequiredTextMustBeTextAndUtf8) {
  const char* bad[] = {"NULL", "5", "x'41'", "CAST(x'C328' AS TEXT)"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    OneRow r(std::string("SELECT 'o1' AS id, ") + name + " AS name, NULL AS domain, NULL AS vatId, NULL AS address, " +
             kTimes);
    auto o = Organization::from_row(r.row());
    ASSERT_FALSE(o);
    EXPECT_NE(o.error().message.find("name"), std::string::npos) << o.error().message;
  }
  OneRow missing("SELECT 'o1' AS id");
  EXPECT_FALSE(Organization::from_row(missing.row()));
}

TEST(RecordRows, EdgesWithUnknownWordsAreLeftOut) {
  struct Case {
    const char* type;
    const char* created_by;
    const char* from;
    bool read;
  };
  const Case cases[] = {
      {"for", "ranvo", "zarvo:ranvo/invoice/I1", true},
      {"blocks", "ranvo", "zarvo:ranvo/invoice/I1", false},
      {"For", "ranvo", "zarvo:ranvo/invoice/I1", false},
      {"for", "foo", "zarvo:ranvo/invoice/I1", false},
      {"for", "ranvo", "urn:x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // A row left out is not read further: its broken createdAt does not matter.
    OneRow r(std::string("SELECT 'g1' AS id, '") + c.from + "' AS fromUrn, 'zarvo:tavo/timeentry/T1' AS toUrn, '" +
             c.type + "' AS type, NULL AS propsJSON, '" + c.created_by + "' AS createdBy, " +
             (c.read ? "'2024-05-01'" : "'never'") + " AS createdAt");
    auto edge = EdgeRecord::from_row(r.row());
    ASSERT_TRUE(edge) << edge.error().message;
    ASSERT_EQ(edge->has_value(), c.read);
    if (!c.read) continue;
    EXPECT_EQ((*edge)->type, EdgeType::For);
    EXPECT_EQ((*edge)->from_urn.id, "i1");
    EXPECT_EQ((*edge)->created_by, SuiteApp::Ranvo);
    EXPECT_FALSE((*edge)->props_json);
  }
}

TEST(RecordRows, EventPayloadAndSeq) {
  OneRow null_payload("SELECT 7 AS seq, 'meeting.assigned' AS type, 'zarvo:pelu/meeting/M' AS urn, NULL AS payloadJSON, "
                      "'pelu' AS app, '2024-05-01' AS ts");
  auto event = EventRecord::from_row(null_payload.row());
  ASSERT_TRUE(event && *event);
  EXPECT_EQ((*event)->payload, "{}");
  EXPECT_EQ((*event)->seq, 7);
  OneRow text_seq("SELECT '7' AS seq, 'x' AS type, 'zarvo:pelu/meeting/M' AS urn, '{}' AS payloadJSON, "
                  "'pelu' AS app, '2024-05-01' AS ts");
  EXPECT_FALSE(EventRecord::from_row(text_seq.row()));
  OneRow foreign("SELECT '7' AS seq, 'x' AS type, 'zarvo:pelu/meeting/M' AS urn, '{}' AS payloadJSON, "
                 "'mail' AS app, '2024-05-01' AS ts");
  auto skipped = EventRecord::from_row(foreign.row());
  ASSERT_TRUE(skipped);
  EXPECT_FALSE(*skipped);
}

TEST(RecordRows, QueuedActionStates) {
  struct Case {
    const char* state;
    std::optional<ActionState> read;
  };
  const Case cases[] = {{"pending", ActionState::Pending},         {"pending-app", ActionState::Pending},
                        {"pending-confirm", ActionState::Pending}, {"confirming", ActionState::Pending},
                        {"running", ActionState::Running},         {"done", ActionState::Done},
                        {"failed", ActionState::Failed},           {"paused", std::nullopt},
                        {"Done", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    OneRow r(std::string("SELECT 'q' AS id, 'tavo.a' AS actionId, 'not json' AS paramsJSON, '") + c.state +
             "' AS state, NULL AS resultJSON, NULL AS errorText, " + kTimes);
    auto action = QueuedAction::from_row(r.row());
    ASSERT_TRUE(action);
    ASSERT_EQ(action->has_value(), c.read.has_value());
    if (!c.read) continue;
    EXPECT_EQ((*action)->state, *c.read);
    EXPECT_EQ((*action)->params_json, "not json");
    EXPECT_EQ((*action)->created_at, (*action)->updated_at);
  }
}

TEST(RecordRows, ActionRegistrationOfAnUnknownApplicationIsLeftOut) {
  const std::string rest = "'vux.refresh' AS actionId, 'Refresh' AS title, '{}' AS paramSchemaJSON, "
                           "'{\"safe\":true}' AS dispatchJSON, '2024-05-01' AS updatedAt";
  OneRow vux("SELECT 'vux' AS app, " + rest);
  auto registered = ActionRegistration::from_row(vux.row());
  ASSERT_TRUE(registered && *registered);
  EXPECT_EQ((*registered)->app, SuiteApp::Vux);
  EXPECT_EQ((*registered)->dispatch_json, "{\"safe\":true}");
  OneRow mail("SELECT 'mail' AS app, " + rest);
  auto unknown = ActionRegistration::from_row(mail.row());
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);
}

TEST(RecordRows, NodeDefaults) {
  struct Case {
    const char* timestamp;
    const char* props;
    const char* search;
    std::optional<Instant> read_timestamp;
    const char* read_props;
    const char* read_search;
  };
  const Case cases[] = {
      {"0", "NULL", "''", at(0), "{}", "Budget"},
      {"'yesterday'", "'{\"a\":1}'", "NULL", std::nullopt, "{\"a\":1}", "Budget"},
      {"NULL", "'x'", "'budget review'", std::nullopt, "x", "budget review"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timestamp);
    OneRow r(std::string("SELECT 'zarvo:pelu/meeting/ABC' AS urn, 'Budget' AS title, NULL AS subtitle, ") + c.timestamp +
             " AS timestamp, " + c.props + " AS propsJSON, " + c.search + " AS searchText, '2024-05-01' AS updatedAt");
    auto node = NodeRecord::from_row(r.row());
    ASSERT_TRUE(node && *node);
    EXPECT_EQ((*node)->timestamp, c.read_timestamp);
    EXPECT_EQ((*node)->props_json, c.read_props);
    EXPECT_EQ((*node)->search_text, c.read_search);
    EXPECT_EQ((*node)->type, "meeting");
    EXPECT_EQ((*node)->app, SuiteApp::Pelu);
    EXPECT_EQ((*node)->urn.id, "abc");
  }
  OneRow not_urn("SELECT 'pelu/meeting/x' AS urn, 'T' AS title, NULL AS subtitle, NULL AS timestamp, "
                 "NULL AS propsJSON, NULL AS searchText, 'never' AS updatedAt");
  auto left_out = NodeRecord::from_row(not_urn.row());
  ASSERT_TRUE(left_out);
  EXPECT_FALSE(*left_out);
}

TEST(StringList, OnlyWholeArraysOfStrings) {
  EXPECT_EQ(parse_string_list(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(parse_string_list(std::string("[\"a\",\"b\"]\n")), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(parse_string_list(std::string("{\"a\":1}")), std::vector<std::string>{});
  EXPECT_EQ(parse_string_list(std::string("[\"a\"]//")), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarvo_graph
