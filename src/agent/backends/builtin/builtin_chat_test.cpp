/*
 * Checks the message conversions and the helpers around them: the request form, the thread file's
 * text, error bodies, image trimming, data URLs and thread ids. The JSON tests compare exact text,
 * so a change in member order or in which members are left out fails them. The file tests work in
 * temporary folders and call save and load on a Builtin directly, with no service or model call
 * involved.
 */
#include "agent/backends/builtin/builtin_chat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "agent/backends/builtin/builtin.h"
#include "agent/backends/builtin/builtin_testing.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

using ::testing::HasSubstr;
using testing::JSONText;
using ::testing::StartsWith;

// The type is left at its default, "function". The arguments are JSON text held in a string, which
// is why their quotes appear escaped in the expected output.
const chatToolCall kCall{.id = "c1", .name = "execute", .arguments = R"({"input":"x"})"};

// Each row takes one path through wire's choice of content: a plain string, an empty string, null
// or a list of parts.
TEST(Wire, ContentFormsAndNoImagesMember) {
  struct Case {
    std::string name;
    chatMessage m;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{
           {"plain user text",
            {.role = "user", .content = "hi"},
            R"({"role":"user","content":"hi"})"},
           {"empty message keeps its empty content",
            {.role = "assistant"},
            R"({"role":"assistant","content":""})"},
           {"calls without text: null content",
            {.role = "assistant", .toolCalls = {kCall}},
            R"({"role":"assistant","content":null,"tool_calls":[{"id":"c1","type":"function",)"
            R"("function":{"name":"execute","arguments":"{\"input\":\"x\"}"}}]})"},
           {"calls with text keep it",
            {.role = "assistant", .content = "t", .toolCalls = {kCall}},
            R"({"role":"assistant","content":"t","tool_calls":[{"id":"c1","type":"function",)"
            R"("function":{"name":"execute","arguments":"{\"input\":\"x\"}"}}]})"},
           {"images become parts",
            {.role = "user", .content = "look", .images = {"data:image/png;base64,AA=="}},
            R"({"role":"user","content":[{"type":"text","text":"look"},{"type":"image_url",)"
            R"("image_url":{"url":"data:image/png;base64,AA=="}}]})"},
           {"tool answer",
            {.role = "tool", .content = "ok", .toolCallID = "c1"},
            R"({"role":"tool","content":"ok","tool_call_id":"c1"})"},
       }) {
    // The row's name is printed on failure, since all rows share this one line.
    EXPECT_EQ(JSONText(wire(c.m)), c.want) << c.name;
  }
}

// The second message has calls but no text. The file leaves its content out altogether, where the
// request form would carry null.
TEST(ThreadFile, RoundTripsAndLeavesOutEmptyMembers) {
  const std::vector<chatMessage> history = {
      {.role = "user", .content = "hi", .images = {"data:image/png;base64,AA=="}},
      {.role = "assistant", .toolCalls = {kCall}},
      {.role = "tool", .content = "ok", .toolCallID = "c1"},
  };
  auto text = encodeThread(history);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"([{"role":"user","content":"hi","images":["data:image/png;base64,AA=="]},)"
                   R"({"role":"assistant","tool_calls":[{"id":"c1","type":"function","function":)"
                   R"({"name":"execute","arguments":"{\"input\":\"x\"}"}}]},)"
                   R"({"role":"tool","content":"ok","tool_call_id":"c1"}])");
  auto back = decodeThread(*text);
  ASSERT_TRUE(back) << back.error().Text();
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[0].images, history[0].images);
  EXPECT_EQ((*back)[1].toolCalls[0].arguments, kCall.arguments);
  EXPECT_EQ((*back)[2].toolCallID, "c1");
  // Valid JSON of the wrong shape must fail as well: first a role that is a number, then a single
  // message that is not inside a list.
  EXPECT_FALSE(decodeThread(R"([{"role": 3}])"));
  EXPECT_FALSE(decodeThread(R"({"role": "user"})"));
}

TEST(APIError, JSONMessageElseTrimmedBody) {
  EXPECT_EQ(apiError(R"({"error": {"message": "slow down", "type": "rate"}})"), "slow down");
  // An empty message would tell the user nothing, so the whole body is expected instead.
  EXPECT_EQ(apiError(R"({"error": {"message": ""}})"), R"({"error": {"message": ""}})");
  EXPECT_EQ(apiError("  Too many requests\n"), "Too many requests");
  EXPECT_EQ(apiError(R"({"error": "flat"})"), R"({"error": "flat"})");
}

// The newest images sit in the fourth message, not in the last one, so the search has to go by
// images and not by position. The second message never had any and must get no note.
TEST(KeepLastImages, OnlyTheNewestImagesStay) {
  std::vector<chatMessage> h = {
      {.role = "user", .content = "a", .images = {"i1", "i2"}},
      {.role = "assistant", .content = "b"},
      {.role = "user", .content = "c", .images = {"i3"}},
      {.role = "user", .content = "d", .images = {"i4"}},
      {.role = "tool", .content = "e"},
  };
  keepLastImages(h);
  EXPECT_TRUE(h[0].images.empty());
  EXPECT_EQ(h[0].content, "a\n[2 earlier image(s) left out]");
  EXPECT_EQ(h[1].content, "b");
  EXPECT_EQ(h[2].content, "c\n[1 earlier image(s) left out]");
  EXPECT_EQ(h[3].images, (std::vector<std::string>{"i4"}));
  EXPECT_EQ(h[3].content, "d");
}

TEST(DataURL, TypeFromExtensionElseSniffed) {
  fsx::TestDir dir;
  // The length is given because the bytes contain zeros; without it the string would end after the
  // first 8 of its 16 bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  fsx::TestDir::Write(dir / "shot.png", png);
  fsx::TestDir::Write(dir / "noext", png);
  // The content is no JPEG, so the expected type can come only from the extension, which is in
  // capitals to show that case does not matter.
  fsx::TestDir::Write(dir / "photo.JPG", "abc");
  auto a = dataURL(dir / "shot.png");
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==");
  auto b = dataURL(dir / "noext");
  ASSERT_TRUE(b);
  EXPECT_THAT(*b, StartsWith("data:image/png;base64,"));
  auto c = dataURL(dir / "photo.JPG");
  ASSERT_TRUE(c);
  EXPECT_EQ(*c, "data:image/jpeg;base64,YWJj");
  auto missing = dataURL(dir / "gone.png");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().Text(), StartsWith("read attachment: open "));
}

// Follows a thread through save and load, then tries the ways load can fail: a damaged file, an id
// outside the pattern and a Builtin without a folder.
TEST(ThreadFiles, SaveClosesUnansweredCallsAndLoadReadsBack) {
  fsx::TestDir home;
  Builtin b;
  b.dir = home / "builtin-agent";
  const std::string id = newThreadID();
  ASSERT_TRUE(matchesThreadIDPattern(id));
  EXPECT_EQ(id.size(), 32u);

  // Two calls are asked for and only c1 is answered, as when a run stops between them. The three
  // messages saved come back as four, the last one being the answer that save adds for c2.
  chatToolCall second = kCall;
  second.id = "c2";
  b.save(id, {{.role = "user", .content = "go"},
              {.role = "assistant", .toolCalls = {kCall, second}},
              {.role = "tool", .content = "done", .toolCallID = "c1"}});
  // Conversations are private to the user: only the owner may enter the folder or read and write
  // the file.
  EXPECT_EQ(fsx::TestDir::Mode(b.dir), 0700);
  EXPECT_EQ(fsx::TestDir::Mode(b.dir + "/" + id + ".json"), 0600);
  auto back = b.load(id);
  ASSERT_TRUE(back) << back.error().Text();
  ASSERT_EQ(back->size(), 4u);
  EXPECT_EQ((*back)[3].toolCallID, "c2");
  EXPECT_EQ((*back)[3].content, "Stopped by the user before this ran.");

  // The id fits the pattern, so load gets past that check and fails on the cut-off JSON.
  fsx::TestDir::Write(b.dir + "/" + std::string(32, 'b') + ".json", "[{");
  auto bad = b.load(std::string(32, 'b'));
  ASSERT_FALSE(bad);
  EXPECT_THAT(bad.error().Text(), StartsWith("parse conversation: "));

  // Ids outside the pattern never name a file, whoever passes them.
  auto escape = b.load("../../etc/passwd");
  ASSERT_FALSE(escape);
  EXPECT_THAT(escape.error().Text(), HasSubstr("invalid conversation id"));

  // The id is valid and was saved above, so the empty folder setting alone causes this error.
  Builtin none;
  auto noDir = none.load(id);
  ASSERT_FALSE(noDir);
  EXPECT_EQ(noDir.error().Text(), "the built-in agent keeps no conversations; start a new one");
}

// Tests both sides of each limit, 15 against 16 and 64 against 65 digits. At a permitted length, a
// capital A and a g, the first letter past the hexadecimal digits, must still be refused.
TEST(ThreadIDPattern, LowerHexOf16To64) {
  EXPECT_TRUE(matchesThreadIDPattern(std::string(16, 'a')));
  EXPECT_TRUE(matchesThreadIDPattern(std::string(64, '0')));
  EXPECT_FALSE(matchesThreadIDPattern(std::string(15, 'a')));
  EXPECT_FALSE(matchesThreadIDPattern(std::string(65, 'a')));
  EXPECT_FALSE(matchesThreadIDPattern(std::string(16, 'A')));
  EXPECT_FALSE(matchesThreadIDPattern(std::string(16, 'g')));
}

}  // namespace
}  // namespace vantle::agent
