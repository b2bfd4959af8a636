/*
 * Feeds raw request text to the server and compares the exact bytes it answers, together with the
 * returned status, the log and the calls the backend received. The tests hand their input to
 * serveText with a recorder or fullBackend; FailedWriteEndsServe instead calls ServeFDs on
 * descriptors of its own, because it needs an output that cannot be written. Where a line is
 * expected to be ignored or refused, a ping follows it, so the ping's answer proves that the loop
 * went on. The last test checks rawMember by itself, which an earlier test also uses to read the
 * id of an answer.
 */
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

// The whole output is compared with the one ping answer, so a single stray byte written for the
// line before it fails the test.
TEST(Serve, LinesThatGetNoAnswer) {
  recorder backend;
  const std::vector<std::string> lines = {
      "",
      "   \t ",
      "\r",
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
      R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"read_skill"}})",
  };
  for (const std::string& l : lines) {
    // The ping ends in a carriage return and a newline, so this also checks that a carriage return
    // before the newline does no harm.
    auto s = serveText(backend, l + "\n" + R"({"jsonrpc":"2.0","id":9,"method":"ping"})" + "\r\n");
    ASSERT_TRUE(s.status) << l;
    EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{}}\n") << l;
    // Blank lines and notifications are passed over silently. This sets them apart from the lines
    // of the next test, which must be logged.
    EXPECT_EQ(s.log.find("mcp: bad request line"), std::string::npos) << l << " log: " << s.log;
  }
  EXPECT_TRUE(backend.calls.empty()) << "a tools/call without id must not run";
}

// Every line that is not a request gets one error answer, and the server goes on: a client
// waiting for an answer is never left waiting.
TEST(Serve, LinesThatAreNotRequestsGetAnErrorAndServingGoesOn) {
  recorder backend;
  struct badLine {
    std::string text;
    int code;
    std::string id;  // the answer's id, as written
  };
  // The id comes back only where it is a usable one: 5 is echoed although the method is wrong,
  // while 1e400, an object, an array and true all give null. Bytes that are not valid UTF-8 count
  // as text that is not JSON, hence -32700. A batch array is refused as a whole with one answer,
  // even when its element would be a valid request.
  const std::vector<badLine> lines = {
      {"not json", -32700, "null"},
      {"{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\xff\"}", -32700, "null"},
      {"\xc3\x28", -32700, "null"},
      {"[1,2]", -32600, "null"},
      {"[]", -32600, "null"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", -32600, "null"},
      {"null", -32600, "null"},
      {"42", -32600, "null"},
      {R"({"jsonrpc":"2.0","id":5,"method":5})", -32600, "5"},
      {R"({"jsonrpc":"2.0","method":5})", -32600, "null"},
      {R"({"jsonrpc":"2.0","id":"a","method":null})", -32600, R"("a")"},
      {R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})", -32600, "null"},
      {R"({"jsonrpc":"1.0","id":2,"method":"ping"})", -32600, "2"},
      {R"({"id":2,"method":"ping"})", -32600, "2"},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"ping"})", -32600, "null"},
      {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", -32600, "null"},
      {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", -32600, "null"},
  };
  for (const badLine& l : lines) {
    auto s = serveText(backend, l.text + "\n" + R"({"jsonrpc":"2.0","id":9,"method":"ping"})" + "\n");
    ASSERT_TRUE(s.status) << l.text;
    // Splits the output at the first newline: the error answer before it, and after it exactly the
    // ping's answer. A second error for the same line would land in the second half and fail
    // there.
    const size_t nl = s.out.find('\n');
    ASSERT_NE(nl, std::string::npos) << l.text;
    auto answer = json::Parse(s.out.substr(0, nl));
    ASSERT_TRUE(answer) << s.out;
    EXPECT_EQ(answer->Get("jsonrpc").AsString(), "2.0") << l.text;
    EXPECT_EQ(answer->Get("error").Get("code").AsNumber(), l.code) << l.text;
    // Compares the id as text, so "a" must keep its quotes. An answer without an id gives (none),
    // which differs from an id of null. The view points into the temporary substring and is valid
    // only within this statement.
    EXPECT_EQ(rawMember(s.out.substr(0, nl), "id").value_or("(none)"), l.id) << l.text;
    EXPECT_EQ(s.out.substr(nl + 1), "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{}}\n") << l.text;
    EXPECT_NE(s.log.find("mcp: bad request line"), std::string::npos) << l.text;
  }
  EXPECT_TRUE(backend.calls.empty());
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
    // The space after the colon must not be carried into the answer.
    auto s = serveText(backend, R"({"jsonrpc":"2.0","id": )" + id + R"(, "method":"ping"})" + "\n");
    ASSERT_TRUE(s.status);
    EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":" + want + ",\"result\":{}}\n") << id;
  }
}

// Asks for a later revision, an earlier one and one that never existed; the answer is the same
// each time and never an error.
TEST(Serve, InitializeAnswersItsOwnRevision) {
  recorder backend;
  // Fixes the version that serverInfo reports, so that the whole answer can be compared as text.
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
  // An unknown method gives -32601; an unknown tool, or params and arguments of the wrong shape,
  // give -32602. None of these comes back as a tool result with isError, which is why the loop
  // also checks that result is absent.
  const std::vector<errorCase> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", -32601, R"(method "resources/list" not found)"},
      {R"({"jsonrpc":"2.0","id":1,"method":"prompts/get","params":{}})", -32601, R"(method "prompts/get" not found)"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})", -32602, "invalid params: ", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":[1]})", -32602, "invalid params: ", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":5}})", -32602, "invalid params: ", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"nope"}})", -32602, R"(unknown tool "nope")"},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_skill","arguments":[1]}})", -32602,
       "invalid arguments: ", true},
      {R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"read_skill","arguments":"x"}})", -32602,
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
      // The message must go on after the prefix, so a bare "invalid params: " without a reason
      // fails.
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

// kMaxLine is 8388608 with the newline counted, so the message names 8388607 bytes as the longest
// content.
TEST(Serve, OverlongLineIsSkippedAndRefused) {
  recorder backend;
  const std::string refused =
      "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"invalid "
      "request: line longer than 8388607 bytes\"}}\n";
  const std::string one = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n";
  const std::string two = "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n";
  // A ping padded past the limit, garbage several times the limit, and one without a newline
  // at the end of the input.
  std::string ping = R"({"jsonrpc":"2.0","id":7,"method":"ping",)" + std::string(kMaxLine, ' ') + R"("x":1})";
  // The first line is a valid ping apart from its length, so only the limit can refuse it, and its
  // id 7 is not echoed. The second is several times the limit and not a multiple of it, so a
  // leftover piece read as a new line would show up as an extra answer.
  for (const std::string& big : {ping, std::string(5 * kMaxLine + 3, 'x')}) {
    std::string input = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
    input += big + "\n";
    input += R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n";
    auto s = serveText(backend, input);
    ASSERT_TRUE(s.status) << s.status.error().Text();
    EXPECT_EQ(s.out, one + refused + two);
  }
  // Here the input ends inside the overlong line. It must still be refused once, and serving must
  // end with a clean status.
  auto s = serveText(backend, R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n" + ping);
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.out, one + refused);
}

TEST(Serve, LongLineWithinTheLimitIsRead) {
  recorder backend;
  // A request just under the limit, padded with white space inside the object.
  std::string request = R"({"jsonrpc":"2.0","id":1,"method":"ping",)" + std::string(kMaxLine - 60, ' ') + R"("x":1})";
  // Guards the test's own sum: 40 bytes before the padding, kMaxLine - 60 spaces and 6 bytes after
  // make kMaxLine - 14, so the line fits with its newline.
  ASSERT_LT(request.size() + 1, kMaxLine);
  auto s = serveText(backend, request + "\n");
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n");
}

TEST(Serve, LastLineWithoutNewlineIsAnswered) {
  recorder backend;
  auto s = serveText(backend, R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  ASSERT_TRUE(s.status);
  EXPECT_EQ(s.out, "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}\n");
}

TEST(Serve, FailedWriteEndsServe) {
  recorder backend;
  FILE* in = std::tmpfile();
  std::string req = R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n";
  std::fwrite(req.data(), 1, req.size(), in);
  // ServeFDs reads the descriptor and not the stream, so the buffered request has to reach the
  // file first. The rewind then takes the offset back to the start; without it the server would
  // see an empty input.
  std::fflush(in);
  std::rewind(in);
  // A descriptor opened only for reading makes every write fail, without needing a closed pipe and
  // its signal.
  int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  auto status = ServeFDs(base::Background(), backend, base::Logger::Discard(), fileno(in), readOnly);
  ::close(readOnly);
  std::fclose(in);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().Text().starts_with("write response: ")) << status.error().Text();
}

TEST(Serve, ToolsListFollowsTheBackendAtEachRequest) {
  fullBackend backend;
  const std::string list = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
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
  // All nine tools are the four basic ones, two for comments, ask_user and two for sub-agents.
  // Clearing both flags on the same backend leaves six, which shows that the list is not kept from
  // the first request.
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
  // The cases cover a bracket inside a string, which must not end the array; an id nested in
  // another member, which must not be taken; a key spelled with an escape, which still matches; a
  // repeated key, where the last one wins; and text inside a string that merely looks like a
  // member.
  const std::vector<rawCase> cases = {
      {R"({"jsonrpc":"2.0","id":1.50})", "id", "1.50"},
      {R"( { "a" : {"id":2} , "id" : [1, "]"] } )", "id", R"([1, "]"])"},
      {R"({"i\u0064":"x"})", "id", R"("x")"},
      {R"({"jsonrpc":"2.0","id":1,"id":"two"})", "id", R"("two")"},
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
