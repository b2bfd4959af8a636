/*
 * Checks the node questions with small JSON documents, mostly as tables of input and expected
 * answer that print the failing input. The rows concentrate on values that nearly match, such as
 * another letter case or a number in quotes, because those must take the default branch.
 */
#include "execute/paint/node_facts.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using testing::parsed;

TEST(Exportable, HiddenAndCanvasOnlyNodesAreNotDrawn) {
  struct row {
    std::string node;
    bool want;
  };
  // Zero and the text "false" are not booleans, so that node stays drawn. "Note" differs from
  // "note" in case only and still counts as drawable, as does a node with no type.
  for (const row& c : std::vector<row>{
           {R"({"type": "frame"})", true},
           {R"({"type": "frame", "enabled": false})", false},
           {R"({"type": "text", "visible": false})", false},
           {R"({"type": "text", "visible": 0, "enabled": "false"})", true},
           {R"({"type": "note"})", false},
           {R"({"type": "prompt"})", false},
           {R"({"type": "script"})", false},
           {R"({"type": "context"})", false},
           {R"({"type": "connection"})", false},
           {R"({"type": "Note"})", true},
           {R"({})", true},
       }) {
    EXPECT_EQ(exportable(parsed(c.node)), c.want) << c.node;
  }
}

TEST(IsFlexNode, FramesAreRowsUnlessTheySayOtherwise) {
  EXPECT_TRUE(isFlexNode(parsed(R"({"type": "frame"})")));
  EXPECT_TRUE(isFlexNode(parsed(R"({"type": "group", "layout": "vertical"})")));
  EXPECT_FALSE(isFlexNode(parsed(R"({"type": "frame", "layout": "none"})")));
  // A layout other than the two flow directions is no flow, even on a frame.
  EXPECT_FALSE(isFlexNode(parsed(R"({"type": "frame", "layout": "grid"})")));
  EXPECT_FALSE(isFlexNode(parsed(R"({"type": "rectangle"})")));
}

TEST(AxisMode, FixedFillOrHug) {
  struct row {
    std::string value, want;
  };
  // The quoted "120" is text, not a number, so it hugs; 0 and -5 are numbers but fail the test for
  // being above 0.
  for (const row& c : std::vector<row>{
           {"120", "fixed"},
           {"0", "hug"},
           {"-5", "hug"},
           {R"("fill")", "fill"},
           {R"("fill_container")", "fill"},
           {R"("hug")", "hug"},
           {R"("120")", "hug"},
           {"null", "hug"},
       }) {
    EXPECT_EQ(axisMode(parsed(c.value)), c.want) << c.value;
  }
}

TEST(FillRule, EvenoddOnlyWhenSaid) {
  EXPECT_EQ(fillRule(parsed(R"({"fillRule": "evenodd"})")), "evenodd");
  EXPECT_EQ(fillRule(parsed(R"({"fillRule": "EVENODD"})")), "nonzero");
  EXPECT_EQ(fillRule(parsed(R"({})")), "nonzero");
}

}  // namespace
}  // namespace vantle::execute
