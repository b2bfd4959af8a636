/*
 * Pins the exact script text that editSnippet writes for edit lists, and the JSON form of EditOp
 * and EditResult. No script is run here. Most cases are JSON lists that pass through opsOf and
 * then body, which strips the fixed wrapper or turns a refusal into an "error: " line, so one
 * table can hold both outcomes. The comparison is exact, so a change to an emitted line, to key
 * order or to escaping has to be made in these tables as well.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/edit_ops.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::engine {
namespace {

// Must equal the opening that compile writes. The ids array declared here is what "$N" references
// index into.
constexpr std::string_view kOpen = "(() => {\nconst ids = [];\n";
// Printing comes last, so a script that throws halfway prints no ids at all.
constexpr std::string_view kClose = "Print(JSON.stringify(ids));\n})()";

// The ops of a JSON list, read the way the edit route reads them.
std::vector<EditOp> opsOf(std::string_view text) {
  auto list = json::Parse(text);
  EXPECT_TRUE(list.has_value()) << text;
  std::vector<EditOp> ops;
  // An unreadable list yields no ops, which editSnippet then refuses as "no ops"; the failed
  // EXPECT above points to the real cause.
  if (!list) return ops;
  for (const json::Value& item : list->Items()) {
    auto op = EditOp::FromJSON(item);
    EXPECT_TRUE(op.has_value()) << (op ? "" : op.error().Text());
    if (op) ops.push_back(std::move(*op));
  }
  return ops;
}

// The compiled lines between the fixed opening and closing, or "error: <text>".
std::string body(std::string_view opsText) {
  auto script = editSnippet(opsOf(opsText));
  if (!script) {
    // Each refusal has to carry ErrBadEdit, whatever its text, so that callers can tell a bad list
    // from other failures.
    EXPECT_TRUE(base::Is(script.error(), ErrBadEdit)) << script.error().Text();
    return "error: " + script.error().Text();
  }
  const std::string& s = *script;
  EXPECT_TRUE(s.starts_with(kOpen) && s.ends_with(kClose)) << s;
  // Without this guard the unsigned subtraction below would wrap around for a script shorter than
  // its two wrappers.
  if (s.size() < kOpen.size() + kClose.size()) return s;
  return s.substr(kOpen.size(), s.size() - kOpen.size() - kClose.size());
}

// One row of a table: the name is shown on failure, and lines holds either the whole expected
// body, final newline included, or the "error: " text.
struct Golden {
  std::string_view name;
  std::string_view ops;
  std::string_view lines;
};

// An index on insert or copy becomes a second call, a Move of the id just pushed, because Insert
// and Copy are called without a position. The detach block has its own braces so that its const id
// and const node cannot clash with those of another detach in the same list. Its message counts
// ops from 0, hence "op 1" after one delete.
TEST(EditSnippet, WritesEachKind) {
  const Golden cases[] = {
      {"insert with index 0 also moves; id ignored",
       R"([{"op":"insert","id":"ignored","parent":"p1","index":0,
            "node":{"type":"frame","name":"A<b>&c"}}])",
       "ids.push(Insert(\"p1\", {\"name\":\"A\\u003cb\\u003e\\u0026c\",\"type\":\"frame\"}));\n"
       "Move(ids[ids.length - 1], \"p1\", 0);\n"},
      {"insert without index writes no move",
       R"([{"op":"insert","parent":"p1","node":{"type":"rect"}}])",
       "ids.push(Insert(\"p1\", {\"type\":\"rect\"}));\n"},
      {"copy without props passes null",
       R"([{"op":"copy","id":"a","parent":"p"}])",
       "ids.push(Copy(\"a\", \"p\", null));\n"},
      {"copy with overrides and index",
       R"([{"op":"copy","id":"a","parent":"p","index":2,"props":{"x":1,"name":"B"}}])",
       "ids.push(Copy(\"a\", \"p\", {\"name\":\"B\",\"x\":1}));\n"
       "Move(ids[ids.length - 1], \"p\", 2);\n"},
      {"move with and without index",
       R"([{"op":"move","id":"a","parent":"p","index":-1},{"op":"move","id":"b","parent":"q"}])",
       "Move(\"a\", \"p\", -1);\nMove(\"b\", \"q\");\n"},
      {"update in sorted key order at every depth; parent ignored",
       R"([{"op":"update","id":"a","parent":"x",
            "props":{"z":"\u2028","fill":{"b":1,"a":[true,null]}}}])",
       "Update(\"a\", {\"fill\":{\"a\":[true,null],\"b\":1},\"z\":\"\\u2028\"});\n"},
      {"delete",
       R"([{"op":"delete","id":"a/b"}])",
       "Delete(\"a/b\");\n"},
      {"detach block",
       R"([{"op":"delete","id":"x"},{"op":"detach","id":"inst"}])",
       "Delete(\"x\");\n"
       "{\n"
       "const id = \"inst\";\n"
       "if (Get(id).type !== \"ref\") throw new Error(\"op 1 detaches \" + id + \", which is not "
       "an instance\");\n"
       "const node = Get(id, {resolveInstances: true, depth: 1e9});\n"
       "delete node.reusable;\n"
       "delete node.__instanceOf;\n"
       "ids.push(Replace(id, node));\n"
       "}\n"},
      {"variables: defined ones set, null ones deleted in byte order",
       R"([{"op":"variables",
            "variables":{"c":null,"a":{"type":"color","value":"#000"},"b":null}}])",
       "SetVariables({\"a\":{\"type\":\"color\",\"value\":\"#000\"}});\n"
       "DeleteVariables([\"b\",\"c\"]);\n"},
      {"variables: only deletions",
       R"([{"op":"variables","variables":{"y":null,"B":null}}])",
       "DeleteVariables([\"B\",\"y\"]);\n"},
      {"text styles: rename only",
       R"([{"op":"textStyles","rename":{"from":"Old","to":"New \"1\""}}])",
       "RenameTextStyle(\"Old\", \"New \\\"1\\\"\");\n"},
      {"text styles: rename first, then set, then delete",
       R"([{"op":"textStyles","rename":{"from":"a","to":"b"},
            "textStyles":{"gone":null,"h1":{"fontSize":32}}}])",
       "RenameTextStyle(\"a\", \"b\");\n"
       "SetTextStyles({\"h1\":{\"fontSize\":32}});\n"
       "DeleteTextStyles([\"gone\"]);\n"},
  };
  for (const Golden& c : cases) EXPECT_EQ(body(c.ops), c.lines) << c.name;
}

// The members are given as type, name, style and, inside style, z before a. Both levels must come
// out sorted, so the script does not depend on how the caller built the node.
TEST(EditSnippet, ValuesBuiltInInsertionOrderStillComeOutSorted) {
  EditOp op{.Op = "insert", .Parent = "p"};
  op.Node = json::Value::Record({{"type", "frame"},
                                 {"name", "N"},
                                 {"style", json::Value::Record({{"z", 1}, {"a", 2}})}});
  auto script = editSnippet({op});
  ASSERT_TRUE(script.has_value()) << script.error().Text();
  // Searched for rather than compared, as the script also holds the wrapper and the push around
  // this call.
  EXPECT_NE(script->find(R"(Insert("p", {"name":"N","style":{"a":2,"z":1},"type":"frame"}))"),
            std::string::npos)
      << *script;
}

// The compiler's counter grows on insert, copy and detach only. In insert, update, insert, move,
// the "$1" of the move is therefore the id of op 2, not of op 1.
TEST(EditSnippet, ReferencesCountOnlyOpsThatMakeIds) {
  // A reference is good when its number is at least 0 and below the count so far. With two ids
  // made, "$1" works and "$2" fails; "$+1" reads as 1; "$-1" reads as a number but is below 0;
  // twenty nines do not fit into 64 bits and count as no number.
  const Golden cases[] = {
      {"second insert goes into the first",
       R"([{"op":"insert","parent":"p","node":{"type":"frame"}},
           {"op":"insert","parent":"$0","node":{"type":"rect"}}])",
       "ids.push(Insert(\"p\", {\"type\":\"frame\"}));\n"
       "ids.push(Insert(ids[0], {\"type\":\"rect\"}));\n"},
      {"an update between two inserts does not count",
       R"([{"op":"insert","parent":"p","node":{"type":"frame"}},
           {"op":"update","id":"$0","props":{"x":1}},
           {"op":"insert","parent":"p","node":{"type":"rect"}},
           {"op":"move","id":"$1","parent":"$0","index":0}])",
       "ids.push(Insert(\"p\", {\"type\":\"frame\"}));\n"
       "Update(ids[0], {\"x\":1});\n"
       "ids.push(Insert(\"p\", {\"type\":\"rect\"}));\n"
       "Move(ids[1], ids[0], 0);\n"},
      {"copy and detach count, with a sign accepted",
       R"([{"op":"detach","id":"i"},{"op":"copy","id":"$0","parent":"p"},
           {"op":"delete","id":"$+1"}])",
       "{\n"
       "const id = \"i\";\n"
       "if (Get(id).type !== \"ref\") throw new Error(\"op 0 detaches \" + id + \", which is not "
       "an instance\");\n"
       "const node = Get(id, {resolveInstances: true, depth: 1e9});\n"
       "delete node.reusable;\n"
       "delete node.__instanceOf;\n"
       "ids.push(Replace(id, node));\n"
       "}\n"
       "ids.push(Copy(ids[0], \"p\", null));\n"
       "Delete(ids[1]);\n"},
      {"a reference to an op made later in the list",
       R"([{"op":"insert","parent":"p","node":{"type":"frame"}},
           {"op":"update","id":"x","props":{"x":1}},
           {"op":"insert","parent":"p","node":{"type":"rect"}},
           {"op":"move","id":"$2","parent":"$0"}])",
       "error: invalid edit: op 3 refers to $2, which no earlier op made"},
      {"$0 in the first op", R"([{"op":"insert","parent":"$0","node":{"type":"frame"}}])",
       "error: invalid edit: op 0 refers to $0, which no earlier op made"},
      {"bare $", R"([{"op":"delete","id":"$"}])",
       "error: invalid edit: op 0 refers to $, which no earlier op made"},
      {"not a number", R"([{"op":"delete","id":"$x"}])",
       "error: invalid edit: op 0 refers to $x, which no earlier op made"},
      {"negative",
       R"([{"op":"insert","parent":"p","node":{"type":"frame"}},{"op":"delete","id":"$-1"}])",
       "error: invalid edit: op 1 refers to $-1, which no earlier op made"},
      {"too large to read", R"([{"op":"delete","id":"$99999999999999999999"}])",
       "error: invalid edit: op 0 refers to $99999999999999999999, which no earlier op made"},
      {"the latest bad reference is the one reported",
       R"([{"op":"delete","id":"$5"},{"op":"move","id":"a","parent":"$7"},
           {"op":"delete","id":"b"}])",
       "error: invalid edit: op 1 refers to $7, which no earlier op made"},
      {"an error that stops compiling wins over an earlier bad reference",
       R"([{"op":"delete","id":"$5"},{"op":"move","id":"a"}])",
       "error: invalid edit: op 1 moves nowhere"},
  };
  // Bad references do not stop the compiler: each overwrites the one remembered before, and the
  // last is reported after the loop. So "$5" in op 0 and "$7" in op 1 give the message for op 1.
  // Other errors return at once, which is why "moves nowhere" wins over an earlier "$5".
  for (const Golden& c : cases) EXPECT_EQ(body(c.ops), c.lines) << c.name;
}

// The id check runs before the kind is looked at, so an unknown kind without an id is reported as
// needing one. Insert, variables and textStyles are exempt from that check, and an empty object
// counts the same as a missing one.
TEST(EditSnippet, RefusesListsThatCannotRun) {
  // Op numbers in these messages count from 0. A missing parent and an empty node share the text
  // "inserts nothing", as insert tests both in one condition.
  const Golden cases[] = {
      {"empty list", "[]", "error: invalid edit: no ops"},
      {"missing id is reported before the unknown kind", R"([{"op":"frobnicate"}])",
       "error: invalid edit: op 0 (frobnicate) needs an id"},
      {"unknown kind", R"([{"op":"delete","id":"a"},{"op":"frobnicate","id":"a"}])",
       "error: invalid edit: unknown op \"frobnicate\""},
      {"no kind at all", R"([{"op":"delete","id":"a"},{}])",
       "error: invalid edit: op 1 () needs an id"},
      {"update needs an id", R"([{"op":"update","props":{"x":1}}])",
       "error: invalid edit: op 0 (update) needs an id"},
      {"insert without parent", R"([{"op":"insert","node":{"type":"frame"}}])",
       "error: invalid edit: op 0 inserts nothing"},
      {"insert of an empty node", R"([{"op":"insert","parent":"p","node":{}}])",
       "error: invalid edit: op 0 inserts nothing"},
      {"copy without parent", R"([{"op":"delete","id":"a"},{"op":"copy","id":"a"}])",
       "error: invalid edit: op 1 copies nowhere"},
      {"move without parent", R"([{"op":"move","id":"a"}])",
       "error: invalid edit: op 0 moves nowhere"},
      {"update with empty props", R"([{"op":"update","id":"a","props":{}}])",
       "error: invalid edit: op 0 updates nothing"},
      {"variables without entries", R"([{"op":"variables","variables":{}}])",
       "error: invalid edit: op 0 changes no variables"},
      {"text styles without entries or rename", R"([{"op":"textStyles"}])",
       "error: invalid edit: op 0 changes no text styles"},
  };
  for (const Golden& c : cases) EXPECT_EQ(body(c.ops), c.lines) << c.name;
}

// A value that cannot be written comes back as its error in angle brackets, so the comparison
// fails with a readable text.
std::string text(const json::Value& v) {
  auto t = json::Write(v);
  return t ? *t : "<" + t.error().Text() + ">";
}

TEST(EditRecords, JSONLeavesOutEmptyMembers) {
  // One op with every member filled, a mix no single kind uses, to show that writing does not
  // depend on the kind. The element is copied out of the temporary vector, so it stays valid after
  // this statement.
  EditOp full = opsOf(R"([{"op":"textStyles","id":"a","parent":"p","index":0,"props":{"x":1},
      "node":{"type":"rect"},"variables":{"v":null},"textStyles":{"s":null},
      "rename":{"from":"","to":"b"}}])")[0];
  // Members come in a fixed order, not sorted as in the script. The rename keeps its empty "from",
  // since the rename as a whole is present.
  EXPECT_EQ(text(full.ToJSON()),
            R"({"op":"textStyles","id":"a","parent":"p","index":0,"props":{"x":1},)"
            R"("node":{"type":"rect"},"variables":{"v":null},"textStyles":{"s":null},)"
            R"("rename":{"from":"","to":"b"}})");
  // Props that are an empty object are left out just like absent ones.
  EXPECT_EQ(text(EditOp{.Op = "delete", .ID = "a", .Props = json::Value::Object()}.ToJSON()),
            R"({"op":"delete","id":"a"})");
  // "op" is written even when empty, unlike the other members.
  EXPECT_EQ(text(EditOp{}.ToJSON()), R"({"op":""})");

  // "ids" is always there, so a reader can rely on the list; "warnings" appears only when there
  // are some.
  EXPECT_EQ(text(EditResult{}.ToJSON()), R"({"ids":[]})");
  EditResult r{.IDs = {"a", "b"}, .Warnings = {"w"}};
  EXPECT_EQ(text(r.ToJSON()), R"({"ids":["a","b"],"warnings":["w"]})");
  // Reading back what was written must give the same ids and warnings, in the same order.
  auto back = EditResult::FromJSON(r.ToJSON());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->IDs, r.IDs);
  EXPECT_EQ(back->Warnings, r.Warnings);
}

TEST(EditRecords, ReadingRefusesWrongTypes) {
  // Each text is valid JSON, so the refusal has to come from FromJSON and not from the parser. An
  // index must be a whole number: 1.5 and the string "1" are both refused. The last text is no
  // object at all.
  for (std::string_view bad : {R"({"op":3})", R"({"op":"move","index":1.5})",
                               R"({"op":"move","index":"1"})", R"({"op":"update","props":[]})",
                               R"({"op":"insert","node":"x"})", R"({"op":"textStyles","rename":1})",
                               R"([])"}) {
    auto v = json::Parse(bad);
    ASSERT_TRUE(v.has_value()) << bad;
    auto op = EditOp::FromJSON(*v);
    ASSERT_FALSE(op.has_value()) << bad;
    EXPECT_TRUE(base::Is(op.error(), ErrBadEdit)) << op.error().Text();
  }
  // An explicit null reads like a missing member, and an unknown member such as "extra" is ignored
  // rather than refused.
  auto v = json::Parse(R"({"op":"move","id":null,"index":null,"props":null,"extra":1})");
  auto op = EditOp::FromJSON(*v);
  ASSERT_TRUE(op.has_value()) << op.error().Text();
  // The index must stay unset rather than become 0: unset compiles to a Move without a position,
  // while 0 would put the node first.
  EXPECT_FALSE(op->Index.has_value());
  EXPECT_TRUE(op->Props.IsNull());
}

}  // namespace
}  // namespace vantle::engine
