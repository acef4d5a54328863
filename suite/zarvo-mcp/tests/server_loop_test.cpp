// The JSON-RPC loop on real descriptors: the client's lines are written to a file beforehand,
// the server reads them to the end, and what it wrote is compared line by line.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavo_core/file_io.hpp"
#include "tavo_testing/temp_dir.hpp"
#include "zarvo_mcp/server/serve.hpp"

namespace zarvo_mcp::server {
namespace {

struct Served {
  ServeResult result = tavo_core::ok;
  std::vector<std::string> lines;
};

Served serve_input(const std::string& input) {
  tavo_testing::TempDir dir;
  const auto in_path = dir.path() / "in";
  const auto out_path = dir.path() / "out";
  EXPECT_FALSE(tavo_core::file_io::write_file(in_path, input));
  const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Served served;
  served.result = serve(in, out, dir.path() / "container");
  ::close(in);
  ::close(out);
  auto text = tavo_core::file_io::read_file(out_path);
  EXPECT_TRUE(text);
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    EXPECT_NE(newline, std::string_view::npos) << "every message ends with a line feed";
    served.lines.emplace_back(rest.substr(0, newline));
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
  }
  return served;
}

constexpr const char* kInvalidNull = R"({"error":{"code":-32600,"message":"Invalid Request"},"id":null,"jsonrpc":"2.0"})";

TEST(ServerLoop, RawLinesGiveExactlyTheseAnswers) {
  struct Case {
    std::string input;
    std::vector<std::string> output;
  };
  const Case cases[] = {
      {"\n   \n\xC2\xA0\n", {}},
      {"{}\n", {}},
      {"{\"id\":7}\n", {R"({"error":{"code":-32600,"message":"Invalid Request"},"id":7,"jsonrpc":"2.0"})"}},
      {"{\"id\":7,\"method\":3}\n", {R"({"error":{"code":-32600,"message":"Invalid Request"},"id":7,"jsonrpc":"2.0"})"}},
      {"\"text\"\n5\nnull\n[]\n", {kInvalidNull, kInvalidNull, kInvalidNull, kInvalidNull}},
      {"[{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}]\n", {}},
      {"[1, {\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}]\n",
       {std::string("[") + kInvalidNull + R"(,{"id":2,"jsonrpc":"2.0","result":{}}])"}},
      {"{\"method\":\"tools/call\",\"params\":{\"name\":\"search\",\"arguments\":{\"query\":\"x\"}}}\n", {}},
      {"{\"id\":\"s\",\"method\":\"ping\"}\n{\"id\":1.5,\"method\":\"ping\"}\n{\"id\":null,\"method\":\"ping\"}\n"
       "{\"id\":{\"b\":1,\"a\":[true]},\"method\":\"ping\",\"jsonrpc\":\"1.0\"}\n",
       {R"({"id":"s","jsonrpc":"2.0","result":{}})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})",
        R"({"id":null,"jsonrpc":"2.0","result":{}})", R"({"id":{"a":[true],"b":1},"jsonrpc":"2.0","result":{}})"}},
      {"{\"id\":1,\"method\":\"ping\"}\r\n{\"id\":2,\"method\":\"ping\"}",
       {R"({"id":1,"jsonrpc":"2.0","result":{}})", R"({"id":2,"jsonrpc":"2.0","result":{}})"}},
      {"{\"id\":3,\"method\":\"nope\"}\n",
       {R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":3,"jsonrpc":"2.0"})"}},
      {"{\"id\":4,\"method\":\"resources/read\",\"params\":{}}\n{\"id\":5,\"method\":\"resources/read\",\"params\":"
       "{\"uri\":\"ui://zarvo/x.html\"}}\n{\"id\":6,\"method\":\"resources/list\"}\n",
       {R"({"error":{"code":-32602,"message":"Invalid params: missing uri"},"id":4,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32002,"message":"Resource not found: ui://zarvo/x.html"},"id":5,"jsonrpc":"2.0"})",
        R"({"id":6,"jsonrpc":"2.0","result":{"resources":[]}})"}},
      {"{\"id\":8,\"method\":\"tools/call\",\"params\":{\"name\":42}}\n",
       {R"({"error":{"code":-32602,"message":"Invalid params: missing tool name"},"id":8,"jsonrpc":"2.0"})"}},
      {"{\"id\":9,\"method\":\"prompts/get\"}\n",
       {R"({"error":{"code":-32602,"message":"Invalid params: missing prompt name"},"id":9,"jsonrpc":"2.0"})"}},
  };
  for (const auto& c : cases) {
    const auto served = serve_input(c.input);
    EXPECT_TRUE(served.result) << c.input;
    EXPECT_EQ(served.lines, c.output) << c.input;
  }
}

TEST(ServerLoop, ManyLinesOfOneReadAndALongLineAcrossReadsAreEachServedInOrder) {
  std::string input;
  for (int i = 0; i < 3000; ++i) input += "{\"id\":" + std::to_string(i) + ",\"method\":\"ping\"}\n";
  input += "{\"id\":\"" + std::string(200000, 'x') + "\",\"method\":\"ping\"}\n{\"id\":\"end\",\"method\":\"ping\"}";
  const auto served = serve_input(input);
  ASSERT_TRUE(served.result);
  ASSERT_EQ(served.lines.size(), 3002u);
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(served.lines[i], "{\"id\":" + std::to_string(i) + ",\"jsonrpc\":\"2.0\",\"result\":{}}");
  EXPECT_EQ(served.lines[3000], "{\"id\":\"" + std::string(200000, 'x') + "\",\"jsonrpc\":\"2.0\",\"result\":{}}");
  EXPECT_EQ(served.lines[3001], R"({"id":"end","jsonrpc":"2.0","result":{}})");
}

TEST(ServerLoop, ParseErrorsAnswerWithoutTheInputAndTheNextLineIsServed) {
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  const std::string deep_id = "{\"id\":" + std::string(100000, '[') + std::string(100000, ']') + ",\"method\":\"ping\"}";
  const auto served = serve_input(deep + "\nsecret-text\n" + deep_id + "\n{\"id\":1,\"method\":\"ping\"}\n");
  ASSERT_TRUE(served.result);
  ASSERT_EQ(served.lines.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(served.lines[i].rfind(R"({"error":{"code":-32700,"message":"Parse error: )", 0), 0u) << served.lines[i];
    EXPECT_NE(served.lines[i].find(R"("id":null)"), std::string::npos);
    EXPECT_LT(served.lines[i].size(), 200u);
  }
  EXPECT_EQ(served.lines[1].find("secret"), std::string::npos);
  EXPECT_EQ(served.lines[3], R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

TEST(ServerLoop, ALineThatIsNotUtf8EndsTheLoopWithAnError) {
  const auto served = serve_input("{\"id\":1,\"method\":\"ping\"}\n{\"id\":\"\xFF\"}\n{\"id\":2,\"method\":\"ping\"}\n");
  ASSERT_FALSE(served.result);
  EXPECT_EQ(served.result.error().text, "stream did not contain valid UTF-8");
  EXPECT_EQ(served.lines, (std::vector<std::string>{R"({"id":1,"jsonrpc":"2.0","result":{}})"}));
}

// A confirmed get_meeting_transcript with the pelu setting off asks the user through the client.
constexpr const char* kInitWithElicitation =
    R"({"id":0,"method":"initialize","params":{"capabilities":{"elicitation":{}}}})";
constexpr const char* kAskingCall =
    R"({"id":1,"method":"tools/call","params":{"name":"get_meeting_transcript","arguments":{"sensitive_data_confirmed":true}}})";

TEST(ServerLoop, WhileAQuestionIsOpenPingIsAnsweredOtherRequestsWaitAndStrangersAreIgnored) {
  const std::string input = std::string(kInitWithElicitation) + "\n" + kAskingCall + "\n" +
                            R"({"id":10,"method":"ping"})" "\n" R"({"id":11,"method":"tools/list"})" "\n" +
                            R"({"id":1,"result":{"action":"accept"}})" "\n" "not json\n" "7\n" +
                            R"({"id":"zarvo-1","result":{"action":"decline"}})" "\n";
  const auto served = serve_input(input);
  ASSERT_TRUE(served.result);
  ASSERT_EQ(served.lines.size(), 6u);
  EXPECT_EQ(served.lines[0].rfind(R"({"id":0,"jsonrpc":"2.0","result":)", 0), 0u);
  EXPECT_EQ(served.lines[1].rfind(R"({"id":"zarvo-1","jsonrpc":"2.0","method":"elicitation/create","params":)", 0), 0u);
  EXPECT_NE(served.lines[1].find("pelu meeting content (transcripts, summaries, tasks, decisions)"), std::string::npos);
  EXPECT_NE(served.lines[1].find("(tool get_meeting_transcript)"), std::string::npos);
  EXPECT_EQ(served.lines[2], R"({"id":10,"jsonrpc":"2.0","result":{}})");
  EXPECT_NE(served.lines[3].find("The user declined to share their pelu meeting content"), std::string::npos);
  EXPECT_EQ(served.lines[3].rfind(R"({"id":1,"jsonrpc":"2.0","result":)", 0), 0u);
  EXPECT_EQ(served.lines[4].rfind(R"({"id":11,"jsonrpc":"2.0","result":{"tools":)", 0), 0u);
  EXPECT_EQ(served.lines[5].rfind(R"({"error":{"code":-32700)", 0), 0u);
}

TEST(ServerLoop, ACancelDeclinesTheOpenQuestionAndRequestIdsCount) {
  const std::string input = std::string(kInitWithElicitation) + "\n" + kAskingCall + "\n" +
                            R"({"method":"notifications/cancelled","params":{"requestId":"zarvo-1"}})" "\n" +
                            kAskingCall + "\n" + R"({"id":"zarvo-2","result":{"action":"accept"}})" "\n";
  tavo_testing::TempDir meetings;
  tavo_testing::ScopedEnv pelu("PELU_DATA_DIR", meetings.path().string());
  const auto served = serve_input(input);
  ASSERT_TRUE(served.result);
  ASSERT_EQ(served.lines.size(), 5u);
  EXPECT_NE(served.lines[2].find("The user declined"), std::string::npos);
  EXPECT_NE(served.lines[3].find(R"("id":"zarvo-2")"), std::string::npos);
  // Allowed: the meetings reader runs and reports the missing database in its answer.
  EXPECT_NE(served.lines[4].find("no pelu database at"), std::string::npos);
  EXPECT_NE(served.lines[4].find(R"("isError":false)"), std::string::npos);
}

TEST(ServerLoop, TheEndOfInputDuringAQuestionRefusesAndEndsCleanly) {
  const std::string input = std::string(kInitWithElicitation) + "\n" +
                            R"({"id":1,"method":"tools/call","params":{"name":"list_nodes","arguments":{"node_type":"task","sensitive_data_confirmed":true}}})" "\n";
  const auto served = serve_input(input);
  ASSERT_TRUE(served.result);
  ASSERT_EQ(served.lines.size(), 3u);
  EXPECT_NE(served.lines[2].find("The user has not allowed AI assistants to read their pelu meeting content"),
            std::string::npos);
  EXPECT_NE(served.lines[2].find("in the settings of pelu (MCP section)"), std::string::npos);
}

}  // namespace
}  // namespace zarvo_mcp::server
