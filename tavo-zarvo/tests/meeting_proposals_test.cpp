#include "tavo_zarvo/meeting_proposals.hpp"

#include <gtest/gtest.h>

#include "sync_fixture.hpp"
#include "zarvo_graph/projection.hpp"

namespace tavo_zarvo::testing {
namespace {

using meeting_proposals::MeetingProposal;
using Source = tavo_storage::ProposalSource;

tavo_core::Client client(std::string id, std::optional<std::string> org = std::nullopt, bool active = true) {
  tavo_core::Client c;
  c.id = std::move(id);
  c.name = c.id;
  c.is_active = active;
  c.zg_org_id = std::move(org);
  return c;
}

tavo_core::Project project(std::string id, std::string client_id, std::optional<std::string> engagement = std::nullopt) {
  tavo_core::Project p;
  p.id = std::move(id);
  p.client_id = std::move(client_id);
  p.name = p.id;
  p.is_active = true;
  p.zg_engagement_id = std::move(engagement);
  return p;
}

tavo_core::TimeEntry entry(std::string id, std::optional<std::string> project_id = std::nullopt,
                           std::optional<std::string> description = std::nullopt, int hour = 8,
                           std::optional<std::string> client_id = std::nullopt) {
  tavo_core::TimeEntry e;
  e.id = std::move(id);
  e.project_id = std::move(project_id);
  e.client_id = std::move(client_id);
  e.entry_description = std::move(description);
  e.start_time = tavo_core::Instant::from_civil(2025, 3, 4, static_cast<unsigned>(hour), 0, 0);
  return e;
}

class MeetingProposalsTest : public SyncFixture {
 protected:
  void SetUp() override {
    SyncFixture::SetUp();
    ASSERT_TRUE(zarvo_graph::projection::ProjectionStore::open(container(), zarvo_graph::SuiteApp::Pelu));
  }
  void add_organization(const std::string& id, const std::string& domain) {
    core_exec("INSERT INTO organizations (id, name, domain, createdAt, updatedAt) VALUES ('" + id + "', '" + id +
              "', '" + domain + "', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
  }
  void add_contact(const std::string& id, const std::string& email, const std::string& org) {
    core_exec("INSERT INTO contacts (id, displayName, emails, orgId, createdAt, updatedAt) VALUES ('" + id + "', '" +
              id + "', '[\"" + email + "\"]', " + org + ", '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000')");
  }
  void add_edge(const std::string& id, const std::string& from, const std::string& to, const std::string& type) {
    core_exec("INSERT INTO edges (id, fromUrn, toUrn, type, createdBy, createdAt) VALUES ('" + id + "', '" + from +
              "', '" + to + "', '" + type + "', 'pelu', '2025-01-01 00:00:00.000')");
  }

  std::vector<MeetingProposal> propose(const std::vector<tavo_core::TimeEntry>& targets,
                                       const std::vector<tavo_core::TimeEntry>& others = {}, bool suite = true) {
    std::vector<tavo_core::TimeEntry> all = others;
    all.insert(all.end(), targets.begin(), targets.end());
    return meeting_proposals::propose_projects(suite ? std::optional(container()) : std::nullopt, clients, projects,
                                               all, targets);
  }

  std::vector<tavo_core::Client> clients;
  std::vector<tavo_core::Project> projects;
};

TEST_F(MeetingProposalsTest, TheMeetingsEngagementDecidesWhenOneActiveProjectHasIt) {
  clients = {client("acme")};
  projects = {project("site", "acme", "ENG-1"), project("shop", "acme", "eng-2"), project("blog", "acme", "eng-2")};
  add_meeting("m1", R"({"engagementId":"eng-1"})");
  add_edge("e1", "zarvo:pelu/meeting/m2", "zarvo:core/engagement/eng-2", "about");
  EXPECT_EQ(propose({entry("pelu-M1")}), (std::vector<MeetingProposal>{{"pelu-M1", "site", Source::PeluProject}}));
  // Two projects share the engagement: nothing, even though the client would decide.
  EXPECT_TRUE(propose({entry("pelu-m2", std::nullopt, std::nullopt, 8, "acme")}).empty());
}

TEST_F(MeetingProposalsTest, OnlyLowerCasePeluIdsLongerThanThePrefixAreMeetingEntries) {
  clients = {client("acme")};
  projects = {project("site", "acme", "eng-1")};
  add_meeting("m1", R"({"engagementId":"eng-1"})");
  EXPECT_TRUE(propose({entry("PELU-m1"), entry("pelu-")}).empty());
}

TEST_F(MeetingProposalsTest, TheEntrysClientProposesItsOneOrMostRecentlyUsedProject) {
  clients = {client("acme"), client("beta")};
  projects = {project("site", "acme"), project("shop", "acme"), project("only", "beta")};
  const auto target = entry("e1", std::nullopt, std::nullopt, 12, "ACME");
  EXPECT_TRUE(propose({target}).empty()) << "neither project was ever used";
  EXPECT_EQ(propose({target}, {entry("old", "shop", "w", 7), entry("older", "site", "w", 6)}),
            (std::vector<MeetingProposal>{{"e1", "shop", Source::PeluClient}}));
  EXPECT_TRUE(propose({target}, {entry("a", "shop", "w", 7), entry("b", "site", "w", 7)}).empty()) << "a tie";
  EXPECT_EQ(propose({entry("e2", std::nullopt, std::nullopt, 12, "beta")}, {}, false),
            (std::vector<MeetingProposal>{{"e2", "only", Source::PeluClient}}));
}

TEST_F(MeetingProposalsTest, AttendeesMapToClientsThroughContactsAndDomains) {
  add_organization("org-a", "a.example");
  add_organization("org-b", "b.example");
  add_contact("c1", "ann@x.example", "'ORG-A'");
  add_contact("c2", "bob@x.example", "NULL");
  clients = {client("ca", "org-a"), client("cb", "org-b")};
  projects = {project("pa", "ca"), project("pb", "cb")};
  // Ann's contact names org A; Bob's has none, so his domain is tried: no organisation has it;
  // the third attendee's upper-case domain with trailing space matches org B.
  add_meeting("m1", R"({"attendees":["ann@x.example","bob@x.example","eve@B.EXAMPLE "]})");
  EXPECT_TRUE(propose({entry("pelu-m1")}).empty()) << "one for each organisation";
  add_meeting("m2", R"({"attendees":["ann@x.example","eve@B.EXAMPLE ","zoe@a.example"]})");
  EXPECT_EQ(propose({entry("pelu-m2")}), (std::vector<MeetingProposal>{{"pelu-m2", "pa", Source::AttendeeClient}}));
  // A contact linked by a "with" edge counts once, whether or not it also attends.
  add_meeting("m3", R"({"attendees":["eve@b.example"]})");
  add_edge("w1", "zarvo:pelu/meeting/m3", "zarvo:vux/contact/c1", "with");
  add_edge("w2", "zarvo:vux/contact/c1", "zarvo:pelu/meeting/m3", "with");
  EXPECT_TRUE(propose({entry("pelu-m3")}).empty()) << "A once, B once";
}

TEST_F(MeetingProposalsTest, EarlierMeetingEntriesWithTheSameTitleOrAttendeesDecideLast) {
  clients = {client("acme")};
  projects = {project("site", "acme"), project("shop", "acme")};
  const std::vector<tavo_core::TimeEntry> earlier = {entry("pelu-a", "site", " Weekly Sync ", 6),
                                                     entry("pelu-b", "shop", "Meeting", 6),
                                                     entry("other", "shop", "weekly sync", 6)};
  EXPECT_EQ(propose({entry("pelu-t", std::nullopt, "weekly sync")}, earlier, false),
            (std::vector<MeetingProposal>{{"pelu-t", "site", Source::EarlierTitle}}));
  EXPECT_TRUE(propose({entry("pelu-t", std::nullopt, "MEETING")}, earlier, false).empty());

  add_meeting("a", R"({"attendees":["x@y.example"]})");
  add_meeting("b", R"({"attendees":[" X@Y.example"]})");
  add_meeting("t", R"({"attendees":["x@y.example"]})");
  add_meeting("e", R"({"attendees":[]})");
  add_meeting("f", R"({"attendees":[]})");
  EXPECT_TRUE(propose({entry("pelu-t", std::nullopt, "Meeting")}, earlier).empty()) << "site and shop tie";
  const std::vector<tavo_core::TimeEntry> more = {entry("pelu-a", "site", "x", 6), entry("pelu-b", "site", "y", 6),
                                                  entry("pelu-e", "shop", "z", 6)};
  EXPECT_EQ(propose({entry("pelu-t")}, more),
            (std::vector<MeetingProposal>{{"pelu-t", "site", Source::EarlierAttendees}}));
  EXPECT_TRUE(propose({entry("pelu-f")}, more).empty()) << "empty sets never match";
  EXPECT_TRUE(propose({entry("pelu-t", "shop")}, more).empty()) << "a target with a project";
}

}  // namespace
}  // namespace tavo_zarvo::testing
