/*
 * Feeds a sketch's helpers short inputs and checks what comes back: the SVG call read from a
 * script tail cut off mid-stream, the text of a quoted target, the ids drawn for a sketch, and a
 * document after a node is taken out. svgCall hands a string target back with its quotes on, which
 * is the form quotedTarget takes. The tests share no state; those that need a sketch or a document
 * build their own.
 */
#include "execute/script/sketch.h"

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

TEST(SketchTest, SvgCallReadsTheCallBeingWritten) {
  struct Case {
    const char* name;
    std::string tail;
    bool ok;
    std::string fn, target, markup;
  };
  // Markup comes back with its escapes decoded: in the ReplaceSVG row backslash-n turns into a
  // line feed and backslash-slash into a plain slash. A lone backslash at the end is half an
  // escape and is left out.
  const std::vector<Case> cases = {
      {"const and backquote", "const icon = InsertSVG(page, `<svg><path", true, "InsertSVG", "page",
       "<svg><path"},
      {"plain assignment, double quotes", "x=ReplaceSVG( \"a1\" , \"<svg>\\\"q\\\"\\n\\t\\/", true,
       "ReplaceSVG", "\"a1\"", "<svg>\"q\"\n\t/"},
      {"single-quoted target and markup", "InsertSVG('id', '<svg a=\"1\">' + more", true,
       "InsertSVG", "'id'", "<svg a=\"1\">"},
      {"comments and semicolons first", " ;\n// note\n/* more */ ;InsertSVG(document, `<s", true,
       "InsertSVG", "document", "<s"},
      {"escape still being written", "InsertSVG(document, \"<svg\\", true, "InsertSVG", "document",
       "<svg"},
      {"substitution", "InsertSVG(document, `<svg>${fill}", false, "", "", ""},
      {"dollar without brace", "InsertSVG(document, `<svg>$5", true, "InsertSVG", "document",
       "<svg>$5"},
      {"unclosed comment", "/* InsertSVG(document, `<svg>", false, "", "", ""},
      {"another statement first", "Print(1); InsertSVG(document, `<svg>", false, "", "", ""},
      {"target with a backslash", "InsertSVG(\"a\\\\b\", `<svg>", false, "", "", ""},
      {"target an expression", "InsertSVG(ids[0], `<svg>", false, "", "", ""},
      {"markup not yet opened", "InsertSVG(document, ", false, "", "", ""},
      {"other function", "Insert(document, `<svg>", false, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    svgCallText got = svgCall(c.tail);
    EXPECT_EQ(got.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(got.fn, c.fn);
    EXPECT_EQ(got.target, c.target);
    EXPECT_EQ(got.markup, c.markup);
  }
}

TEST(SketchTest, QuotedTargetReadsLikeAStringBody) {
  EXPECT_EQ(quotedTarget("\"abc\""), "abc");
  EXPECT_EQ(quotedTarget("'abc'"), "abc");
  EXPECT_EQ(quotedTarget("''"), "");
  EXPECT_EQ(quotedTarget("'a\"b'"), std::nullopt);
}

TEST(SketchTest, IdSourcesOfOneSketchRepeatTheSameIds) {
  sketch s;
  auto first = s.idSource();
  std::string a = first(), b = first();
  EXPECT_NE(a, b);
  auto second = s.idSource();
  EXPECT_EQ(second(), a);
  EXPECT_EQ(second(), b);
  std::string c = second();  // past what the first draw used: new
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);
  // Five draws so far have made three ids, since the second source replays the sketch's list
  // before it adds to it.
  EXPECT_EQ((*s.ids), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(s.idSource()(), a);
}

TEST(SketchTest, RemoveNodeRemovesTheFirstMatchOnly) {
  schema::Document work;
  work.Root = doc::testing::JSON(
      R"({"children":[{"children":[{"id":"x"},{"id":"b"}],"id":"a"},{"id":"x"}]})");
  // The x inside a comes first in depth-first order, so it goes and the x beside a stays.
  removeNode(work, "x");
  EXPECT_EQ(doc::testing::Text(work.Root),
            R"({"children":[{"children":[{"id":"b"}],"id":"a"},{"id":"x"}]})");
  const std::string before = doc::testing::Text(work.Root);
  // The root has no id, and an empty id must not match it.
  removeNode(work, "");
  removeNode(work, "missing");
  EXPECT_EQ(doc::testing::Text(work.Root), before);
}

}  // namespace
}  // namespace vantle::execute
