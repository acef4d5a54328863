// The suite search and its hits on a container seeded as the sibling applications fill it.

#include "zarvo_graph/suite_search/search.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "suite_container.hpp"

namespace zarvo_graph::suite_search {
namespace {

using testing::SuiteContainer;

std::vector<std::string> titles(const std::vector<SuiteSearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& hit : hits) out.push_back(hit.title);
  return out;
}

std::vector<std::string> found(SuiteContainer& c, std::string_view query, std::uint64_t limit = 3,
                               SuiteApp excluded = SuiteApp::Tavo) {
  auto reader = GraphReader::open(c.path());
  auto hits = search(reader, query, excluded, limit);
  EXPECT_TRUE(hits) << query << ": " << hits.error().message();
  return hits ? titles(*hits) : std::vector<std::string>{};
}

using Titles = std::vector<std::string>;

TEST(SuiteSearch, AQueryWithoutWordsReadsNothing) {
  SuiteContainer c;
  c.projection(SuiteApp::Pelu, "DROP TABLE nodes_fts;");
  auto reader = GraphReader::open(c.path());
  for (const char* query : {"?!", "  ", ""}) {
    auto hits = search(reader, query, SuiteApp::Tavo, 3);
    ASSERT_TRUE(hits) << query;
    EXPECT_TRUE(hits->empty());
  }
  // With a word the broken database is read and its error ends the search.
  auto broken = search(reader, "budget", SuiteApp::Tavo, 3);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("database error: ")) << broken.error().message();
}

TEST(SuiteSearch, WordsKindsAndTheReRank) {
  SuiteContainer c;
  c.node(SuiteApp::Pelu, "zarvo:pelu/task/t1", "Prepare", "'2024-05-02'", R"({"text":"Budget plan"})",
         "Prepare Budget plan");
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m1", "Budget review", "'2024-05-01'",
         R"({"attendees":["Müller","Söhne"],"start":"2024-05-01T09:00:00Z"})", "Budget review");
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m2", "Weekly", "'2024-05-03'", "{}", "Weekly budget hidden");
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m3", "Müller Söhne GmbH", "'2024-05-04'", "{}", "Müller Söhne GmbH");
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/e1", "Budget work", "'2024-05-04'", "{}", "Budget work");
  EXPECT_EQ(found(c, "budg"), (Titles{"Budget review", "Prepare"}));
  // The index holds the search texts: the review's attendees are only in its fields text.
  EXPECT_EQ(found(c, "Müller & Söhne"), (Titles{"Müller Söhne GmbH"}));
  // Found through its search text alone, the weekly meeting is dropped by the re-rank; with
  // tavo's database read the time entry comes after the pelu kinds.
  EXPECT_EQ(found(c, "budget", 3, SuiteApp::Ranvo), (Titles{"Budget review", "Prepare", "Budget work"}));
  EXPECT_EQ(found(c, "w1 w2 w3 w4 w5 w6 w7 w8 budget"), Titles{});
  EXPECT_EQ(found(c, "budget x1 x2 x3 x4 x5 x6 x7 x8"), Titles{});
  EXPECT_EQ(found(c, "budget review w9 w10 w11 w12 w13 w14 w15"), Titles{});
  EXPECT_EQ(found(c, "budget review budget review budget review budget review w9"), (Titles{"Budget review"}));
}

TEST(SuiteSearch, LongWordsMatchByTheirFirst64Letters) {
  SuiteContainer c;
  const std::string word(64, 'q');
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m1", word, "NULL", "{}", word);
  EXPECT_EQ(found(c, word + std::string(16, 'z')), (Titles{word}));
}

TEST(SuiteSearch, AmountsAndDatesOfTheNewestBilling) {
  SuiteContainer c;
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i1", "Invoice R-7", "'2024-05-01'",
         R"({"number":"R-7","grossCents":123456,"issueDate":"2024-04-30"})", "Invoice R-7");
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/expense/x1", "Train", "'2024-05-01'",
         R"({"vendorName":"DB","expenseDate":"2024-05-01T10:00:00Z","grossCents":4990})", "Train");
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/expense/x2", "Taxi", "'2024-04-01'",
         R"({"expenseDate":null,"paymentDate":"2024-04-02","grossCents":1e3})", "Taxi");
  EXPECT_EQ(found(c, "1234,56"), (Titles{"Invoice R-7"}));
  EXPECT_EQ(found(c, "1.234,56"), (Titles{"Invoice R-7"}));
  EXPECT_EQ(found(c, "30.04.2024"), (Titles{"Invoice R-7"}));
  EXPECT_EQ(found(c, "01.05.2024"), (Titles{"Train"}));
  EXPECT_EQ(found(c, "2024-05-01"), (Titles{"Train"}));
  EXPECT_EQ(found(c, "02.04.2024"), (Titles{"Taxi"}));
  EXPECT_EQ(found(c, "10,00"), Titles{});  // a gross amount written with an exponent is no integer
}

TEST(SuiteSearch, BillingFieldsMatchWhateverTheirLetterCaseAndAccents) {
  SuiteContainer c;
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/expense/x1", "Receipt 1", "'2024-05-01'",
         R"({"vendorName":"Bäckerei Müller","grossCents":450})", "Receipt");
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/expense/x2", "Receipt 2", "'2024-05-02'",
         R"({"vendorName":"hotel adler","grossCents":9900})", "Receipt");
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i1", "Invoice 3", "'2024-05-03'",
         R"({"number":"AB-17","grossCents":100})", "Invoice");
  struct Case {
    const char* query;
    Titles titles;
  };
  const Case cases[] = {
      {"muller", {"Receipt 1"}},         {"BACKEREI mül", {"Receipt 1"}}, {"Müller", {"Receipt 1"}},
      {"HOTEL", {"Receipt 2"}},          {"Hot adl", {"Receipt 2"}},      {"otel", {}},
      {"ab 17", {"Invoice 3"}},          {"99,00", {"Receipt 2"}},        {"hotel müller", {}},
      {"receipt 4,50", {"Receipt 1"}},
  };
  for (const Case& test : cases) EXPECT_EQ(found(c, test.query), test.titles) << test.query;
}

TEST(SuiteSearch, ArchivedTasksNeverAndDoneTasksLast) {
  SuiteContainer c;
  c.node(SuiteApp::Pelu, "zarvo:pelu/task/done", "Plan done", "'2024-05-05'", R"({"text":"x","done":true})", "Plan");
  c.node(SuiteApp::Pelu, "zarvo:pelu/task/arch", "Plan archived", "'2024-05-05'",
         R"({"text":"x","archived":true})", "Plan");
  for (int i = 0; i < 3; ++i)
    c.node(SuiteApp::Pelu, "zarvo:pelu/task/open" + std::to_string(i), "Plan open " + std::to_string(i), "NULL",
           R"({"text":"x"})", "Plan");
  EXPECT_EQ(found(c, "plan", 3), (Titles{"Plan open 0", "Plan open 1", "Plan open 2"}));
  EXPECT_EQ(found(c, "plan", 4).back(), "Plan done");
  EXPECT_EQ(found(c, "plan", 0).size(), 1u);
  for (int i = 0; i < 60; ++i)
    c.node(SuiteApp::Pelu, "zarvo:pelu/task/more" + std::to_string(i), "Plan more", "NULL", R"({"text":"x"})", "Plan");
  EXPECT_EQ(found(c, "plan", 200).size(), 50u);
}

TEST(SuiteSearch, TypedTextNeverChangesTheMatchSyntax) {
  SuiteContainer c;
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m1", "title alpha beta", "NULL", "{}", "title alpha beta");
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m2", "NEAR OR NOT gamma", "NULL", "{}", "NEAR OR NOT gamma");
  struct Case {
    std::string query;
    std::string letters_only;
  };
  const Case cases[] = {
      {"\"alpha", "alpha"},          {"alpha*", "alpha"},         {"^alpha", "alpha"},
      {"title:alpha", "title alpha"}, {"NEAR(alpha beta)", "NEAR alpha beta"},
      {"alpha OR gamma", "alpha OR gamma"}, {"NOT gamma", "NOT gamma"}, {"-alpha", "alpha"},
      {"(alpha", "alpha"},           {std::string("alp") + '\0' + "ha", "alp ha"},
      {"alpha\xff\xfe beta", "alpha beta"}, {"a\"\"b", "a b"},    {"alpha:", "alpha"},
  };
  for (const Case& q : cases) {
    SCOPED_TRACE(q.query);
    EXPECT_EQ(found(q.query.empty() ? c : c, q.query), found(c, q.letters_only));
  }
}

TEST(SuiteSearch, RecentListsTheNewestPerKind) {
  SuiteContainer c;
  for (int i = 0; i < 6; ++i)
    c.node(SuiteApp::Pelu, "zarvo:pelu/task/t" + std::to_string(i), "Task " + std::to_string(i),
           "'2024-05-0" + std::to_string(i + 1) + "'", i < 4 ? R"({"text":"x","archived":true})" : R"({"text":"x"})");
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m", "Meeting", "'2024-05-01'");
  c.node(SuiteApp::Pelu, "zarvo:pelu/call/c", "Pelu's call");  // calls belong to vux
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/e", "Entry");
  auto reader = GraphReader::open(c.path());
  auto hits = recent(reader, SuiteApp::Tavo, 1);
  ASSERT_TRUE(hits);
  // Of the 4 newest tasks only two are not archived; the limit keeps one.
  EXPECT_EQ(titles(*hits), (Titles{"Meeting", "Task 5"}));
  auto more = recent(reader, SuiteApp::Ranvo, 50);
  ASSERT_TRUE(more);
  EXPECT_EQ(titles(*more), (Titles{"Meeting", "Task 5", "Task 4", "Entry"}));
}

TEST(SuiteSearch, Variants) {
  EXPECT_EQ(date_variants(std::string("2024-05-01T10:00:00Z")), (Titles{"2024-05-01", "01.05.2024"}));
  EXPECT_EQ(date_variants(std::string("2024-13-45")), (Titles{"2024-13-45", "45.13.2024"}));
  EXPECT_TRUE(date_variants(std::string("2024-5-01")).empty());
  EXPECT_TRUE(date_variants(std::nullopt).empty());
  EXPECT_EQ(amount_variants(123456), (Titles{"1234,56", "1.234,56", "1234.56"}));
  EXPECT_EQ(amount_variants(-5), (Titles{"-0,05", "-0,05", "-0.05"}));
  EXPECT_EQ(amount_variants(123456789), (Titles{"1234567,89", "1.234.567,89", "1234567.89"}));
  EXPECT_EQ(amount_variants(INT64_MIN), (Titles{"-92233720368547758,08", "-92.233.720.368.547.758,08",
                                                "-92233720368547758.08"}));
  EXPECT_TRUE(amount_variants(std::nullopt).empty());
}

// Counts the statements a connection runs that read the given table.
struct StatementCounter {
  std::string table;
  int count = 0;
  static int on_trace(unsigned, void* context, void* statement, void*) {
    auto* self = static_cast<StatementCounter*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    if (sql && std::string_view(sql).find("FROM " + self->table) != std::string_view::npos) ++self->count;
    return 0;
  }
};

TEST(SuiteSearchHits, OneHitPerKind) {
  SuiteContainer c;
  const std::string t = "'2024-05-01 10:00:00.000'";
  c.core("INSERT INTO organizations (id, name, createdAt, updatedAt) VALUES ('org1', 'Acme', " + t + ", " + t + ");"
         "INSERT INTO engagements (id, title, orgId, createdAt, updatedAt) VALUES ('eng1', 'Website', 'org1', " + t +
         ", " + t + ");"
         "INSERT INTO action_registry VALUES ('vux.knockContact', 'vux', 'Knock', '{}', '{\"safe\":false}', " + t + ");"
         "INSERT INTO action_registry VALUES ('vux.openContactChat', 'vux', 'Chat', '{}', "
         "'{\"safe\":true,\"title\":{\"de\":\"Chat öffnen\",\"en\":\" Open chat \"}}', " + t + ");");
  c.node(SuiteApp::Pelu, "zarvo:pelu/meeting/m-1", "Kickoff", "NULL",
         R"({"start":"2024-05-01T09:00:00Z","durationSeconds":3600,"attendees":["a","b"]})");
  c.node(SuiteApp::Pelu, "zarvo:pelu/decision/d1", "Go", "NULL",
         R"({"text":"go","done":true,"assignee":"Ann","meetingURN":"zarvo:pelu/meeting/M-1"})");
  c.node(SuiteApp::Pelu, "zarvo:pelu/task/t1", "Gone", "NULL", R"({"text":"x","meetingURN":"zarvo:pelu/meeting/gone"})");
  c.node(SuiteApp::Pelu, "zarvo:pelu/task/t2", "Foreign", "NULL", R"({"text":"x","meetingURN":"zarvo:vux/meeting/m"})");
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/0f8e6d1c-2b7a-4c3e-9d5f-6a1b2c3d4e5f", "Entry", "NULL",
         R"({"engagementId":"eng1","startTime":"2024-05-01T08:00:00Z","durationMinutes":1.5,"durationSeconds":125})");
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/e.2", "Entry 2", "NULL", R"({"engagementId":"eng1","durationSeconds":-59})");
  c.node(SuiteApp::Tavo, "zarvo:tavo/timeentry/e3", "Entry 3", "NULL", "{}", "", "'Kunde · Projekt'");
  c.node(SuiteApp::Vux, "zarvo:vux/call/c1", "Call", "NULL", R"({"participants":["a"],"durationSeconds":60})");
  c.node(SuiteApp::Vux, "zarvo:vux/contact/c1", "Anna");
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/invoice/i1", "R-1", "NULL",
         R"({"number":"R-1","grossCents":11900,"orgId":"zarvo:core/org/ORG1","state":"issued"})");
  c.node(SuiteApp::Ranvo, "zarvo:ranvo/expense/x1", "Taxi", "NULL",
         R"({"vendorName":"Cab","expenseDate":null,"paymentDate":"2024-04-02","grossCents":990})");

  auto reader = GraphReader::open(c.path());
  StatementCounter engagements{"engagements"}, organizations{"organizations"};
  sqlite3_trace_v2(reader.core()->raw(), SQLITE_TRACE_STMT, StatementCounter::on_trace, &engagements);
  SearchContext context(reader);
  const auto hit = [&](const char* urn) {
    auto node = reader.node(*SuiteUrn::parse(urn));
    EXPECT_TRUE(node && *node) << urn;
    return hit_for_node(*SuiteSearchKind::of_node(**node), **node, context);
  };

  const auto meeting = hit("zarvo:pelu/meeting/m-1");
  EXPECT_EQ(meeting.kind, "meeting");
  EXPECT_EQ(meeting.urn, "zarvo:pelu/meeting/m-1");
  EXPECT_EQ(meeting.facts, SuiteSearchFacts(MeetingFacts{"2024-05-01T09:00:00Z", 3600, 2}));
  EXPECT_EQ(meeting.deep_link, "pelu://meeting?uuid=m-1");

  const auto decision = hit("zarvo:pelu/decision/d1");
  EXPECT_EQ(decision.kind, "decision");
  EXPECT_EQ(decision.facts, SuiteSearchFacts(TaskFacts{
                                true, "Ann", SuiteSearchMeetingRef{"zarvo:pelu/meeting/m-1", "Kickoff", "2024-05-01T09:00:00Z"}}));
  EXPECT_EQ(decision.deep_link, "pelu://meeting?uuid=m-1");
  const auto gone = hit("zarvo:pelu/task/t1");
  EXPECT_EQ(std::get<TaskFacts>(gone.facts).meeting, (SuiteSearchMeetingRef{"zarvo:pelu/meeting/gone", {}, {}}));
  EXPECT_EQ(gone.deep_link, "pelu://meeting?uuid=gone");
  const auto foreign = hit("zarvo:pelu/task/t2");
  EXPECT_FALSE(std::get<TaskFacts>(foreign.facts).meeting);
  EXPECT_FALSE(foreign.deep_link);

  const auto entry = hit("zarvo:tavo/timeentry/0f8e6d1c-2b7a-4c3e-9d5f-6a1b2c3d4e5f");
  EXPECT_EQ(entry.facts, SuiteSearchFacts(TimeEntryFacts{"Website", "Acme", "2024-05-01T08:00:00Z", 2}));
  EXPECT_EQ(entry.deep_link, "tavo://timeentry?id=0F8E6D1C-2B7A-4C3E-9D5F-6A1B2C3D4E5F");
  const auto entry2 = hit("zarvo:tavo/timeentry/e.2");
  EXPECT_EQ(std::get<TimeEntryFacts>(entry2.facts).duration_minutes, 0);
  EXPECT_FALSE(entry2.deep_link);  // a full stop is no link id
  EXPECT_EQ(hit("zarvo:tavo/timeentry/e3").facts, SuiteSearchFacts(TimeEntryFacts{"Projekt", {}, {}, {}}));

  EXPECT_EQ(hit("zarvo:vux/call/c1").facts, SuiteSearchFacts(CallFacts{{}, 60, 1}));
  const auto contact = hit("zarvo:vux/contact/c1");
  EXPECT_EQ(contact.facts, SuiteSearchFacts(ContactFacts{}));
  ASSERT_EQ(contact.actions.size(), 1u);
  EXPECT_EQ(contact.actions[0],
            (SuiteSearchAction{"vux.openContactChat", "Chat", "Chat öffnen", "Open chat", R"({"contactId":"c1"})"}));
  EXPECT_FALSE(contact.deep_link);

  const auto invoice = hit("zarvo:ranvo/invoice/i1");
  // The customer is looked up by the URN's id, lower-cased: org1.
  EXPECT_EQ(invoice.facts, SuiteSearchFacts(InvoiceFacts{"R-1", "Acme", 11900, {}, {}, "issued"}));
  EXPECT_EQ(invoice.deep_link, "ranvo://invoice?id=i1");
  EXPECT_EQ(hit("zarvo:ranvo/expense/x1").facts, SuiteSearchFacts(ExpenseFacts{"Cab", 990, {}, "2024-04-02"}));

  // Two entries of one engagement: one engagement read, one organization read.
  EXPECT_EQ(engagements.count, 1);
  sqlite3_trace_v2(reader.core()->raw(), SQLITE_TRACE_STMT, StatementCounter::on_trace, &organizations);
  hit("zarvo:ranvo/invoice/i1");
  hit("zarvo:tavo/timeentry/e.2");
  EXPECT_EQ(organizations.count, 0);
}

TEST(SuiteSearchHits, AFailedRegistryReadLeavesContactsWithoutActions) {
  SuiteContainer c;
  c.core("DROP TABLE action_registry;");
  c.node(SuiteApp::Vux, "zarvo:vux/contact/c1", "Anna", "NULL", "{}", "Anna");
  auto reader = GraphReader::open(c.path());
  auto hits = search(reader, "anna", SuiteApp::Tavo, 3);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_TRUE((*hits)[0].actions.empty());
}

}  // namespace
}  // namespace zarvo_graph::suite_search
