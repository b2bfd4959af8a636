// The least inspection of a drawing: named parts with their boxes, and the issues it finds.
#include "svgx/inspect.h"

#include <gtest/gtest.h>

namespace vantle::svgx {
namespace {

TEST(Inspect, BoxesIssuesAndReportText) {
  auto r = ParseDetailed(R"~(<svg viewBox="0 0 100 50">
    <g id="Face"><circle id="Eye" cx="20" cy="20" r="5"/><path id="Mouth" d="M10 30 Q 20 40 30 30" fill="none" stroke="#000"/></g>
    <rect id="Cover" x="10" y="10" width="20" height="20"/>
    <rect id="Wide" x="90" y="0" width="20" height="10" transform="translate(0 5)"/>
    <rect x="0" y="0" width="5" height="5"/>
  </svg>)~");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  Report rep = Inspect(*r);
  EXPECT_EQ(rep.String(), "Face 10,15 20x20; Eye 15,15 10x10; Mouth 10,30 20x5; Cover 10,10 20x20; Wide 90,5 20x10");
  EXPECT_EQ(rep.Issues, (std::vector<std::string>{
                            R"~("Wide" is cut off by the frame: its box 90,5 20x10 runs past the viewBox 0,0 100x50 on the right)~",
                            R"~("Eye" is hidden under "Cover", which is drawn after it)~"}));

  Report many;
  for (int i = 0; i < 14; ++i) many.Parts.push_back({"p" + std::to_string(i), {0, 0, 1.256, 2}});
  EXPECT_EQ(many.String().substr(0, 18), "p0 0,0 1.26x2; p1 ");
  EXPECT_TRUE(many.String().ends_with("p11 0,0 1.26x2; and 2 more")) << many.String();
}

TEST(Inspect, ShapeWithoutAreaOrStrokeIsAnIssue) {
  auto r = ParseDetailed(R"~(<svg viewBox="0 0 10 10"><path d="M0 2 L5 2"/><path id="Rule" d="M0 3 L5 3"/></svg>)~");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(Inspect(*r).Issues, (std::vector<std::string>{R"~("Path 1" draws nothing: it has no area and no stroke)~",
                                                          R"~("Rule" draws nothing: it has no area and no stroke)~"}));
}

}  // namespace
}  // namespace vantle::svgx
