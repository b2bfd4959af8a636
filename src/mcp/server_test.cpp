#include "mcp/server.h"

#include <fcntl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "buildinfo/buildinfo.h"
#include "json/parse.h"
#include "mcp/mcp_testing.h"

namespace vantle::mcp {
namespace {

using testing::fullBackend;
using testing::recorder;
using testing::serveText;
using ::testing::HasSubstr;

TEST(Serve, LinesThatGetNoAnswer) {
  recorder backend;
  struct line {
    std::string text;
    bool logged;  // a bad request line is logged
  };
  const std::vector<line> lines = {
      {"", false},
      {"   \t ", false},
      {"\r", false},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", false},
      {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"read_skill"}})", false},
      {"not json", true},
      {"[1,2]", true},
      {"42", true},
      {R"({"jsonrpc":"2.0","id":1,"method":7})", true},
  };
  for (const line& l : lines) {
    auto s = serveText(backend, l.text + "\n" + R"({"jsonrpc":"2.0","id":9,"method":"ping"})" + "\r\n");
    ASSERT_TRUE(s.status) << l.text;
    EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{}}\n") << l.text;
    EXPECT_EQ(s.log.find("mcp: bad request line") != std::string::npos, l.logged)
        << l.text << " log: " << s.log;
  }
  EXPECT_TRUE(backend.calls.empty()) << "a tools/call without id must not run";
}

TEST(Serve, EchoesTheIDAsWritten) {
  recorder backend;
  const std::vector<std::pair<std::string, std::string>> ids = {
      {R"("abc")", R"("abc")"},
      {"null", "null"},
      {"12345678901234567890", "12345678901234567890"},
      {"1.50", "1.50"},
      {"-0", "-0"},
      {R"("a<b")", R"("a\u003cb")"},
  };
  for (const auto& [id, want] : ids) {
    auto s = serveText(backend, R"({"id": )" + id + R"(, "method":"ping"})" + "\n");
    ASSERT_TRUE(s.status);
    EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":" + want + ",\"result\":{}}\n") << id;
  }
}

TEST(Serve, InitializeAnswersItsOwnRevision) {
  recorder backend;
  buildinfo::SetVersion("1.2.3");
  for (std::string asked : {"2025-11-25", "2024-11-05", "1999-01-01"}) {
    auto s = serveText(backend, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")" +
                                    asked + R"(","capabilities":{}}})" + "\n");
    ASSERT_TRUE(s.status);
    EXPECT_EQ(s.out,
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"protocolVersion\":\"2025-06-18\","
              "\"capabilities\":{\"tools\":{}},\"serverInfo\":{\"name\":\"vantle\",\"version\":"
              "\"1.2.3\"}}}\n");
  }
}

TEST(Serve, ErrorAnswers) {
  recorder backend;
  struct errorCase {
    std::string request;
    int code;
    std::string message;  // exact, or a prefix when prefix is set
    bool prefix = false;
  };
  const std::vector<errorCase> cases = {
      {R"({"id":1,"method":"resources/list"})", -32601, R"(method "resources/list" not found)"},
      {R"({"id":1,"method":"prompts/get","params":{}})", -32601, R"(method "prompts/get" not found)"},
      {R"({"id":1,"method":"tools/call"})", -32602, "invalid params: ", true},
      {R"({"id":1,"method":"tools/call","params":[1]})", -32602, "invalid params: ", true},
      {R"({"id":1,"method":"tools/call","params":{"name":5}})", -32602, "invalid params: ", true},
      {R"({"id":1,"method":"tools/call","params":{"name":"nope"}})", -32602, R"(unknown tool "nope")"},
      {R"({"id":1,"method":"tools/call","params":{"name":"read_skill","arguments":[1]}})", -32602,
       "invalid arguments: ", true},
      {R"({"id":1,"method":"tools/call","params":{"name":"read_skill","arguments":"x"}})", -32602,
       "invalid arguments: ", true},
  };
  for (const errorCase& c : cases) {
    auto s = serveText(backend, c.request + "\n");
    ASSERT_TRUE(s.status);
    auto answer = json::Parse(s.out);
    ASSERT_TRUE(answer) << s.out;
    EXPECT_FALSE(answer->Has("result")) << c.request;
    EXPECT_EQ(answer->Get("error").Get("code").AsNumber(), c.code) << c.request;
    const std::string& message = answer->Get("error").Get("message").AsString();
    if (c.prefix) {
      EXPECT_TRUE(message.starts_with(c.message) && message.size() > c.message.size())
          << c.request << " → " << message;
    } else {
      EXPECT_EQ(message, c.message) << c.request;
    }
  }
  EXPECT_TRUE(backend.calls.empty());
}

TEST(Serve, ToolCallAnswersTheToolResult) {
  recorder backend;
  backend.skillResult = std::string("# <guide> & more");
  auto s = serveText(
      backend, R"({"jsonrpc":"2.0","id":"r","method":"tools/call","params":{"name":"read_skill","arguments":{"path":"execute.md"}}})"
               "\n");
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.out,
            "{\"jsonrpc\":\"2.0\",\"id\":\"r\",\"result\":{\"content\":[{\"type\":\"text\","
            "\"text\":\"# \\u003cguide\\u003e \\u0026 more\"}]}}\n");
  EXPECT_EQ(backend.calls, std::vector<std::string>{"Skill vantle/execute"});
}

TEST(Serve, OverlongLineEndsServeAfterEarlierAnswers) {
  recorder backend;
  std::string input = R"({"id":1,"method":"ping"})" "\n";
  input += std::string(kMaxLine + 1, 'x') + "\n";
  input += R"({"id":2,"method":"ping"})" "\n";
  auto s = serveText(backend, input);
  ASSERT_FALSE(s.status);
  EXPECT_THAT(s.status.error().Text(), HasSubstr("longer than"));
  EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

TEST(Serve, LongLineWithinTheLimitIsRead) {
  recorder backend;
  // A request just under the limit, padded with white space inside the object.
  std::string request = R"({"id":1,"method":"ping",)" + std::string(kMaxLine - 40, ' ') + R"("x":1})";
  ASSERT_LT(request.size() + 1, kMaxLine);
  auto s = serveText(backend, request + "\n");
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

TEST(Serve, LastLineWithoutNewlineIsAnswered) {
  recorder backend;
  auto s = serveText(backend, R"({"id":3,"method":"ping"})");
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}\n");
}

TEST(Serve, FailedWriteEndsServe) {
  recorder backend;
  FILE* in = std::tmpfile();
  std::string req = R"({"id":1,"method":"ping"})" "\n";
  std::fwrite(req.data(), 1, req.size(), in);
  std::fflush(in);
  std::rewind(in);
  int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  auto status = ServeFDs(base::Background(), backend, base::Logger::Discard(), fileno(in), readOnly);
  ::close(readOnly);
  std::fclose(in);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Text().starts_with("write response: ")) << status.error().Text();
}

TEST(Serve, ToolsListFollowsTheBackendAtEachRequest) {
  fullBackend backend;
  const std::string list = R"({"id":1,"method":"tools/list"})" "\n";
  auto names = [](const std::string& out) {
    std::vector<std::string> got;
    auto answer = json::Parse(out);
    EXPECT_TRUE(answer) << out;
    const json::Value tools = answer->Get("result").Get("tools");
    for (const json::Value& t : tools.Items()) {
      EXPECT_EQ(t.Keys(), (std::vector<std::string>{"description", "inputSchema", "name"}));
      got.push_back(t.Get("name").AsString());
    }
    return got;
  };
  EXPECT_EQ(names(serveText(backend, list).out).size(), 9u);
  backend.spawn = false;
  backend.ask = false;
  EXPECT_EQ(names(serveText(backend, list).out),
            (std::vector<std::string>{"execute", "get_app_state", "get_style", "read_skill",
                                      "get_comments", "reply_comment"}));
}

TEST(RawMember, FindsTheLastMemberByteForByte) {
  struct rawCase {
    std::string obj, key;
    std::optional<std::string> want;
  };
  const std::vector<rawCase> cases = {
      {R"({"id":1.50})", "id", "1.50"},
      {R"( { "a" : {"id":2} , "id" : [1, "]"] } )", "id", R"([1, "]"])"},
      {R"({"i\u0064":"x"})", "id", R"("x")"},
      {R"({"id":1,"id":"two"})", "id", R"("two")"},
      {R"({"s":"\"id\":3"})", "id", std::nullopt},
      {R"([{"id":1}])", "id", std::nullopt},
  };
  for (const rawCase& c : cases) {
    auto got = rawMember(c.obj, c.key);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.obj;
    if (got) EXPECT_EQ(std::string(*got), *c.want) << c.obj;
  }
}

}  // namespace
}  // namespace vantle::mcp
