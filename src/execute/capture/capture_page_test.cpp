/*
 * Checks the text of the pages that writePage, canvasPage and capturePage build. Most tests draw
 * one small frame holding a text, with boxes given by hand in place of a layout run, and look for
 * pieces of the HTML and their order. A measurer with a fixed answer shows whether measured
 * heights reach the page. Nodes with refused browser URLs supply the writer's own warnings.
 */
#include "execute/capture/capture_page.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/paint/paint_testing.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::parsed;

// Answers every text with a fixed size and counts the questions.
class countingMeasurer final : public layout::Measurer {
 public:
  // The height 21.5 differs from the text's box height of 20 below, so "line-height:21.5px" in a
  // page can only come from this measurer.
  layout::Extent MeasureText(const layout::TextStyle&, double) const override {
    ++calls;
    return {30, 21.5};
  }
  mutable int calls = 0;
};

// Keyed by node id, as the writer and capturePage look boxes up.
const layout::Boxes frameBoxes = {{"f", {0, 0, 200, 100}}, {"t", {0, 0, 30, 20}}};

// Parsed once and shared by the tests, which must only read it.
const json::Value& frame() {
  static const json::Value f = parsed(R"({"id":"f","type":"frame","layout":"none","clip":true,
      "width":200,"height":100,"children":[{"id":"t","type":"text","content":"Hi"}]})");
  return f;
}

TEST(WritePage, TheDocumentAroundTheNodeInItsOrder) {
  htmlWriter w{.boxes = frameBoxes, .rootID = "vantle-root"};
  // A second writer with the same settings draws the expected body, so that the writer under test
  // starts fresh.
  htmlWriter same{.boxes = frameBoxes, .rootID = "vantle-root"};
  const std::string body = same.node(frame(), json::Value(), 0);
  writtenPage page = writePage(w, frame(), "#FFFFFF", "<link rel=\"a\">\n");
  EXPECT_EQ(page.html,
            "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<link rel=\"a\">\n"
            "<style>*{box-sizing:border-box}html,body{margin:0;background:#FFFFFF}</style>\n"
            "</head>\n<body>\n" +
                body + "</body>\n</html>\n");
  EXPECT_THAT(body, ::testing::StartsWith("<div id=\"vantle-root\" style="));
  EXPECT_TRUE(page.warnings.empty());
}

// The background "transparent" is accepted and adds no warning, so the two expected ones are the
// writer's, in the order of the children.
TEST(WritePage, WarningsOfTheWriterInOrder) {
  htmlWriter w;
  writtenPage page = writePage(w, parsed(R"({"id":"f","type":"frame","children":[
      {"id":"b1","type":"browser","name":"One","url":"file:///etc/passwd"},
      {"id":"b2","type":"browser","name":"Two","url":"javascript:x"}]})"),
                               "transparent", "");
  EXPECT_EQ(page.warnings,
            (std::vector<std::string>{"browser \"One\": only http and https pages are shown",
                                      "browser \"Two\": only http and https pages are shown"}));
}

// The browser node's ftp address draws one warning in each row, which shows that the one about the
// background comes second and does not replace it.
TEST(WritePage, OnlyPlainColoursReachTheStyleElement) {
  struct row {
    std::string background;
    bool kept;
  };
  // Refused rows try to close the rule or the element, to load an address or to use a function
  // outside the grammar. "+1.5e-3" has only harmless characters and is still refused, because it
  // is not a colour. The empty background is kept without a warning and leaves "background:" with
  // no value.
  for (const row& c : std::vector<row>{
           {"#0A0A0C", true},
           {"transparent", true},
           {"rgba(0, 0, 0, 0.5)", true},
           {"hsl(210 40% 50% / 0.5)", true},
           {"color-mix(in srgb, red 50%, blue)", false},
           {"+1.5e-3", false},
           {"url(http://127.0.0.1:38999/x)", false},
           {"", true},
           {"#fff}</style><script>alert(1)</script>", false},
           {"red;background-image:url(x)", false},
           {"url(\"x\")", false},
           {"red\n", false},
           {"var(--a)!important", false},
           {"&lt;", false},
           {"'x'", false},
       }) {
    // A new writer for each row, since warnings stay in the writer and would add up.
    htmlWriter w{.rootID = "vantle-root"};
    writtenPage page = writePage(w, parsed(R"({"id":"b","type":"browser","url":"ftp://x"})"),
                                 c.background, "");
    ASSERT_FALSE(page.warnings.empty());
    EXPECT_EQ(page.warnings[0], "browser \"\": only http and https pages are shown");
    if (c.kept) {
      EXPECT_THAT(page.html, HasSubstr("html,body{margin:0;background:" + c.background + "}"))
          << c.background;
      EXPECT_EQ(page.warnings.size(), 1u) << c.background;
    } else {
      EXPECT_THAT(page.html, HasSubstr("html,body{margin:0;background:transparent}"))
          << c.background;
      EXPECT_THAT(page.html, Not(HasSubstr("<script"))) << c.background;
      ASSERT_EQ(page.warnings.size(), 2u) << c.background;
      EXPECT_THAT(page.warnings[1], ::testing::EndsWith(
                                        " is not a colour; the page is drawn on a transparent "
                                        "background"));
    }
  }
  htmlWriter w;
  writtenPage page = writePage(w, frame(), "x}<", "");
  EXPECT_EQ(page.warnings, std::vector<std::string>{
                               "background \"x}<\" is not a colour; the page is drawn on a "
                               "transparent background"});
}

TEST(CanvasPage, OverflowRuleThenPlaySheetThenBaseStyle) {
  countingMeasurer m;
  writtenPage page = canvasPage(frame(), frameBoxes, "transparent", "<link>\n", &m);
  const std::string& html = page.html;
  const size_t link = html.find("<link>\n");
  const size_t overflow = html.find("<style>html,body{overflow:hidden}</style>\n");
  const size_t play = html.find("<style>html.play{");
  const size_t base = html.find("<style>*{box-sizing:border-box}");
  // These checks have to come first: npos is the largest size_t, so a missing base style would
  // otherwise pass as the last in order.
  ASSERT_NE(link, std::string::npos);
  ASSERT_NE(overflow, std::string::npos);
  ASSERT_NE(play, std::string::npos);
  ASSERT_NE(base, std::string::npos);
  EXPECT_LT(link, overflow);
  EXPECT_LT(overflow, play);
  EXPECT_LT(play, base);
  EXPECT_THAT(html, HasSubstr("html.play #vantle-root{overflow:clip!important}</style>\n"));
  EXPECT_THAT(html, HasSubstr("<div id=\"vantle-root\" data-pid=\"f\""));
  EXPECT_THAT(html, HasSubstr("data-pid=\"t\""));
  EXPECT_THAT(html, HasSubstr("line-height:21.5px"));
  EXPECT_GT(m.calls, 0);
  EXPECT_THAT(html, HasSubstr("background:transparent}"));
}

// The counterpart of the canvasPage test, on the same frame: what that page adds must be absent
// here, and the text falls back to a normal line height.
TEST(CapturePage, RootIdOnlyWithoutPlayOrMeasurer) {
  writtenPage page = capturePage(frame(), frameBoxes, "#FFFFFF", "<link>\n");
  EXPECT_THAT(page.html, HasSubstr("<div id=\"vantle-root\" style="));
  EXPECT_THAT(page.html, Not(HasSubstr("data-pid")));
  EXPECT_THAT(page.html, Not(HasSubstr("html.play")));
  // The closing brace ties the search to a rule in a style sheet; an inline style attribute has no
  // brace.
  EXPECT_THAT(page.html, Not(HasSubstr("overflow:hidden}")));
  EXPECT_THAT(page.html, HasSubstr("line-height:normal"));
  EXPECT_THAT(page.html, HasSubstr("<meta charset=\"utf-8\">\n<link>\n<style>*{box-sizing"));
}

// The move is half of what turning adds to each side. At 45 degrees a square of 100 needs about
// 141.42 each way, so it moves by 41.42 / 2 = 20.71. A half turn keeps the size, so no style is
// written, just as for a node that is not turned.
TEST(CapturePage, ATurnedNodeIsMovedSoItsTurnedBoxStartsAtTheOrigin) {
  struct row {
    std::string node;
    layout::Box box;
    std::string want;  // "" for no move
  };
  for (const row& c : std::vector<row>{
           {R"({"id":"n","type":"frame","rotation":90})", {0, 0, 100, 50},
            "<style>#vantle-root{position:relative;left:-25px;top:25px}</style>\n"},
           {R"({"id":"n","type":"rectangle","rotation":45})", {0, 0, 100, 100},
            "<style>#vantle-root{position:relative;left:20.71px;top:20.71px}</style>\n"},
           {R"({"id":"n","type":"frame","rotation":180})", {0, 0, 100, 50}, ""},
           {R"({"id":"n","type":"frame"})", {0, 0, 100, 50}, ""},
       }) {
    writtenPage page = capturePage(parsed(c.node), {{"n", c.box}}, "transparent", "<link>\n");
    if (c.want.empty()) {
      EXPECT_THAT(page.html, Not(HasSubstr("#vantle-root{"))) << c.node;
    } else {
      // The move stands after the caller's head and directly before the base style.
      EXPECT_THAT(page.html, HasSubstr("<link>\n" + c.want + "<style>*{box-sizing")) << c.node;
    }
  }
}

}  // namespace
}  // namespace vantle::execute
