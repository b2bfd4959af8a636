/*
 * Pins down the exact JSON text of the agent's records and the small rules beside them: valid
 * decisions, backend order, text cutting and adding environment entries to an MCPServer. The JSON
 * tests go through recordText and compare whole strings, so a change in member order, in an
 * omitted key or in the time format fails them. The tests share only the constant start time and
 * do not depend on each other.
 */
#include "agent/records.h"

#include <gtest/gtest.h>

#include <chrono>

#include "agent/backend.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

std::string recordText(const json::Value& v) { return json::Write(v).value(); }

const base::SysTime kStart{std::chrono::seconds(1767225600)};  // 2026-01-01T00:00:00Z

TEST(RecordsJSON, IdleSessionStillSaysNotRunning) {
  SessionInfo s{.id = "0123456789abcdef",
                .docID = "d1",
                .backend = "claude",
                .title = "Hi",
                .createdAt = kStart,
                .updatedAt = kStart + std::chrono::milliseconds(20)};
  // The unset model, groupId, parentId, variant and slot must be absent here, while "running"
  // appears as false. The 20 ms added to updatedAt come out as ".02", without trailing zeros.
  EXPECT_EQ(recordText(s.ToJSON()),
            R"({"id":"0123456789abcdef","docId":"d1","backend":"claude","title":"Hi",)"
            R"("running":false,"createdAt":"2026-01-01T00:00:00Z",)"
            R"("updatedAt":"2026-01-01T00:00:00.02Z"})");

  s.model = "opus";
  s.running = true;
  s.groupID = "g";
  s.parentID = "p";
  s.variant = 2;
  s.slot = 1;
  EXPECT_EQ(recordText(s.ToJSON()),
            R"({"id":"0123456789abcdef","docId":"d1","backend":"claude","title":"Hi",)"
            R"("model":"opus","running":true,"groupId":"g","parentId":"p","variant":2,"slot":1,)"
            R"("createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-01T00:00:00.02Z"})");
  // With every member set, a trip through FromJSON must lose nothing. The two sides are compared
  // as text because SessionInfo declares no equality operator.
  auto back = SessionInfo::FromJSON(s.ToJSON());
  ASSERT_TRUE(back);
  EXPECT_EQ(recordText(back->ToJSON()), recordText(s.ToJSON()));
}

TEST(RecordsJSON, StatusModelChildAndSlot) {
  BackendStatus unavailable{.id = "pi", .name = "Pi", .available = false};
  EXPECT_EQ(recordText(unavailable.ToJSON()), R"({"id":"pi","name":"Pi","available":false})");
  BackendStatus full{
      .id = "codex",
      .name = "Codex",
      .available = true,
      .version = "1.2",
      .detail = "hint",
      .models = {{.id = "m", .name = "M", .description = "d", .textOnly = true, .definedIn = "/f"},
                 {.id = "n", .name = ""}},
      .defaultModel = "m"};
  // The second model shows the difference between required and optional members: its empty name is
  // still written as "", while its empty description and definedIn and its false textOnly
  // disappear.
  EXPECT_EQ(recordText(full.ToJSON()),
            R"({"id":"codex","name":"Codex","available":true,"version":"1.2","detail":"hint",)"
            R"("models":[{"id":"m","name":"M","description":"d","textOnly":true,"definedIn":"/f"},)"
            R"({"id":"n","name":""}],"defaultModel":"m"})");
  ChildResult c{.id = "a", .name = "Card", .status = "running"};
  EXPECT_EQ(recordText(c.ToJSON()), R"({"id":"a","name":"Card","status":"running"})");
  // Both members of a Slot are optional, so an empty one is still a record, just without keys.
  EXPECT_EQ(recordText(Slot{}.ToJSON()), "{}");
  EXPECT_EQ(recordText(Slot{.backend = "codex", .model = "m"}.ToJSON()),
            R"({"backend":"codex","model":"m"})");
}

TEST(Decision, ValidOnlyForTheThreeLowerCaseWords) {
  struct Case {
    const char* value;
    bool valid;
  };
  // Besides the three accepted words, the table tries other letter case, a space on either side,
  // the empty string and an unrelated word, since Valid neither trims nor folds case.
  const Case cases[] = {{"allow", true}, {"auto", true},  {"deny", true},    {"Allow", false},
                        {"AUTO", false}, {"Deny", false}, {" allow", false}, {"allow ", false},
                        {"", false},     {"maybe", false}};
  for (const Case& c : cases)
    EXPECT_EQ(Decision{c.value}.Valid(), c.valid) << '"' << c.value << '"';
}

TEST(BackendOrder, FixedPlacesAndUnknownIdsAmongTheFirst) {
  EXPECT_EQ(backendOrder("codex"), 0);
  EXPECT_EQ(backendOrder("builtin"), 5);
  // An unknown id gets the first place, not the last.
  EXPECT_EQ(backendOrder("someday"), 0);
  std::vector<BackendStatus> list = {{.id = "builtin"}, {.id = "pi"},     {.id = "claude"},
                              {.id = "someday"}, {.id = "cursor"}, {.id = "antigravity"}};
  // The places of the input are 5, 4, 1, 0, 2, 3, so "someday" moves to the front and "builtin" to
  // the end. No two are equal here, so the order of ties is not exercised.
  sortByBackendOrder(list);
  std::vector<std::string> ids;
  for (const BackendStatus& s : list) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"someday", "claude", "cursor", "antigravity", "pi",
                                           "builtin"}));
}

TEST(Truncate, CutsBytesAndMarksTheCut) {
  // A text of exactly n bytes is returned whole; one byte more brings the mark.
  EXPECT_EQ(truncate("hello", 5), "hello");
  EXPECT_EQ(truncate("hello!", 5), "hello\u2026");
  EXPECT_EQ(truncate("", 0), "");
  // With n = 0 nothing of a non-empty text is kept and the mark stands alone, whereas the empty
  // text above fits and gets none.
  EXPECT_EQ(truncate("ab", 0), "\u2026");
}

TEST(MCPServerEnv, AddingCopiesAndAnEntryWithoutCommandStaysBare) {
  MCPServer base{.command = "/bin/vantle", .args = {"mcp"}, .env = {{"VANTLE_HOME", "/h"}}};
  // The second call replaces the VANTLE_HOME value copied from base, and base itself must keep
  // "/h".
  MCPServer added = base.WithEnv("VANTLE_AGENT", "s1").WithEnv("VANTLE_HOME", "/other");
  EXPECT_EQ(base.env, (std::map<std::string, std::string>{{"VANTLE_HOME", "/h"}}));
  EXPECT_EQ(added.env, (std::map<std::string, std::string>{{"VANTLE_AGENT", "s1"},
                                                           {"VANTLE_HOME", "/other"}}));
  EXPECT_EQ(added.args, base.args);

  // With no command set, WithEnv must add nothing.
  MCPServer none;
  EXPECT_TRUE(none.WithEnv("VANTLE_AGENT", "s1").env.empty());
}

}  // namespace
}  // namespace vantle::agent
