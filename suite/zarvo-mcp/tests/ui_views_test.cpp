#include "ui/views.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "server/tools.hpp"

namespace {

using nlohmann::json;
namespace ui = zarvo_mcp::ui;

TEST(UiViews, TheListCarriesNoPageText) {
  const json list = ui::resource_list();
  ASSERT_EQ(list.size(), 3u);
  const char* uris[] = {"ui://zarvo/time-entries.html", "ui://zarvo/meeting-recap.html", "ui://zarvo/search-results.html"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i]["uri"], uris[i]);
    EXPECT_EQ(list[i]["mimeType"], "text/html;profile=mcp-app");
    EXPECT_EQ(list[i]["_meta"], ui::view_meta());
    EXPECT_FALSE(list[i].contains("text"));
  }
  EXPECT_EQ(list[1]["name"], "Meeting recap");
  EXPECT_EQ(list[1]["description"], "A pelu meeting: attendees, summary, action items, transcript collapsed.");
  EXPECT_EQ(ui::view_meta(), json::parse(R"({"ui":{"csp":{"baseUriDomains":[],"connectDomains":[],"frameDomains":[],
                                                    "resourceDomains":[]},"prefersBorder":true}})"));
}

TEST(UiViews, EachPageIsWholeAndSelfContained) {
  struct Case {
    std::string uri, title, view;
  };
  const Case cases[] = {{"ui://zarvo/time-entries.html", "zarvo time entries", "\"time-entries\""},
                        {"ui://zarvo/meeting-recap.html", "zarvo meeting recap", "\"meeting-recap\""},
                        {"ui://zarvo/search-results.html", "zarvo search", "\"search-results\""}};
  for (const auto& c : cases) {
    const auto read = ui::read_resource(c.uri);
    ASSERT_TRUE(read) << c.uri;
    ASSERT_EQ((*read)["contents"].size(), 1u);
    const json& content = (*read)["contents"][0];
    EXPECT_EQ(content["uri"], c.uri);
    EXPECT_EQ(content["mimeType"], "text/html;profile=mcp-app");
    EXPECT_EQ(content["_meta"], ui::view_meta());
    const std::string page = content["text"];
    EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u) << c.uri;
    for (const char* placeholder : {"/*ZARVO_TITLE*/", "/*ZARVO_COMMON_CSS*/", "/*ZARVO_COMMON_JS*/", "/*ZARVO_VIEW_JS*/"})
      EXPECT_EQ(page.find(placeholder), std::string::npos) << c.uri << " " << placeholder;
    EXPECT_NE(page.find("<title>" + c.title + "</title>"), std::string::npos) << c.uri;
    EXPECT_NE(page.find("content=\"default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
                        "base-uri 'none'; form-action 'none'\""),
              std::string::npos);
    EXPECT_NE(page.find("<main id=\"app\" aria-live=\"polite\"></main>"), std::string::npos);
    EXPECT_NE(page.find("ZR.start(" + c.view), std::string::npos) << c.uri;
    EXPECT_LT(page.find("var ZR ="), page.find("ZR.start("));
    for (const char* outside : {"http://", "https://", "src=\"", "<link"}) EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  for (const char* other : {"ui://zarvo/time-entries.html/", "UI://ZARVO/TIME-ENTRIES.HTML", "ui://zarvo/other.html", ""})
    EXPECT_FALSE(ui::read_resource(other)) << other;
}

TEST(UiViews, FourToolsPointAtTheirViews) {
  json tools = zarvo_mcp::server::tool_definitions();
  tools.push_back("not an object");
  tools.push_back({{"name", 5}});
  ui::link_tools(tools);
  json linked = json::object();
  for (const auto& tool : tools)
    if (tool.is_object() && tool.contains("_meta")) linked[tool["name"].get<std::string>()] = tool["_meta"];
  const auto meta = [](const char* uri) { return json{{"ui", {{"resourceUri", uri}}}, {"ui/resourceUri", uri}}; };
  EXPECT_EQ(linked, (json{{"search", meta("ui://zarvo/search-results.html")},
                          {"get_meeting_transcript", meta("ui://zarvo/meeting-recap.html")},
                          {"list_nodes", meta("ui://zarvo/time-entries.html")},
                          {"get_engagement_summary", meta("ui://zarvo/time-entries.html")}}));
}

TEST(UiViews, OnlyTheExactMediaTypeInAnArrayCounts) {
  const auto with = [](json types) {
    return json{{"capabilities", {{"extensions", {{"io.modelcontextprotocol/ui", {{"mimeTypes", std::move(types)}}}}}}}};
  };
  EXPECT_TRUE(ui::client_supports_views(with({"text/plain", "text/html;profile=mcp-app"})));
  EXPECT_FALSE(ui::client_supports_views(with({"text/html; profile=mcp-app"})));
  EXPECT_FALSE(ui::client_supports_views(with({"Text/HTML;profile=mcp-app"})));
  EXPECT_FALSE(ui::client_supports_views(with("text/html;profile=mcp-app")));
  EXPECT_FALSE(ui::client_supports_views(json::array()));
}

}  // namespace
