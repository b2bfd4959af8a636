// Overflow and wrapped text, on screens laid out from JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "execute/lint/design_lint.h"
#include "execute/lint/lint_testing.h"

namespace vantle::execute {
namespace {

using linttest::lintDoc;
using linttest::texts;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A fixed block of the given width.
std::string block(std::string_view id, double w, std::string_view extra = "") {
  // The id is also the name, which is why the expected messages speak of "A", "B" and "C". The
  // extra part must bring its own leading comma.
  return fmt::format(R"({{"id":"{0}","type":"rectangle","name":"{0}","width":{1},"height":20{2}}})",
                     id, w, extra);
}

// A row of three 100 px blocks with gap between them; props are the row's own.
std::string row(std::string_view props, double gap) {
  // The props go in without a leading comma, unlike the extra of block. The blocks fill the 300 px
  // exactly, so twice the gap is the overflow: a gap of 10 gives 20 px.
  return fmt::format(R"({{"id":"R","type":"frame","name":"Row","width":300,"height":40,{},
                          "gap":{},"children":[{},{},{}]}})",
                     props, gap, block("A", 100), block("B", 100), block("C", 100));
}

// No layout, so children keep their own positions. The screen has no fill, yet it is the first
// surface, spanning 0 to 400, so an unpainted row reaching 320 stays within it.
std::string fitScreen(std::string_view kids) {
  return fmt::format(R"([{{"id":"S","type":"frame","name":"Screen","layout":"none","width":400,
                           "height":800,"children":[{}]}}])",
                     kids);
}

// The list holds the entries as listOf joins them, with "; " in between.
std::string overflowFinding(std::string_view list) {
  return fmt::format(
      "in \"Screen\", content runs past its container: {}; let text wrap with width: "
      "\"fill_container\", shorten it, or make room with a smaller gap, padding or font",
      list);
}

TEST(Overflow, RowsAndColumns) {
  // Shared by the rows in which a detail, such as a missing layout or vertical scrolling, must not
  // change the outcome.
  const std::string rowPast20 = R"("C" runs 20px past the right edge of "Row")";
  struct Case {
    std::string name;
    std::string children;
    std::string list;  // "" for no finding
  };
  // The limits in numbers: a gap of 0.45 leaves the row 0.9 px over, below the one pixel needed.
  // In the 320 px card an unpainted row may end at 320, but with a gap of 10.5 it reaches 321 and
  // shows; the message still measures against the row, hence 21. With 16 px of padding the inside
  // is 268 px, so 280 px of blocks run 12 over, more than half the padding, while 276 px run
  // exactly 8 over and pass.
  const Case cases[] = {
      {"painted row 20 px over", fitScreen(row(R"("layout":"horizontal","fill":"#FFFFFF")", 10)),
       rowPast20},
      {"0.9 px over", fitScreen(row(R"("layout":"horizontal","fill":"#FFFFFF")", 0.45)), ""},
      {"no layout is a row", fitScreen(row(R"("fill":"#FFFFFF")", 10)), rowPast20},
      {"unpainted row inside the painted card",
       fitScreen(R"({"id":"K","type":"frame","name":"Card","layout":"none","width":320,"height":100,
                  "fill":"#FFFFFF","children":[)" +
              row(R"("layout":"horizontal")", 10) + "]}"),
       ""},
      {"unpainted row past the painted card",
       fitScreen(R"({"id":"K","type":"frame","name":"Card","layout":"none","width":320,"height":100,
                  "fill":"#FFFFFF","children":[)" +
              row(R"("layout":"horizontal")", 10.5) + "]}"),
       R"("C" runs 21px past the right edge of "Row")"},
      {"12 px into a 16 px padding",
       fitScreen(R"({"id":"R","type":"frame","name":"Row","layout":"horizontal","width":300,
                  "height":40,"padding":[0,16],"fill":"#FFFFFF","children":[)" +
              block("A", 140) + "," + block("B", 140) + "]}"),
       R"("B" runs 12px past the right edge of "Row")"},
      {"8 px into a 16 px padding",
       fitScreen(R"({"id":"R","type":"frame","name":"Row","layout":"horizontal","width":300,
                  "height":40,"padding":[0,16],"fill":"#FFFFFF","children":[)" +
              block("A", 138) + "," + block("B", 138) + "]}"),
       ""},
      {"clipped", fitScreen(row(R"("layout":"horizontal","fill":"#FFFFFF","clip":true)", 10)), ""},
      {"scroll-x",
       fitScreen(row(R"("layout":"horizontal","fill":"#FFFFFF","overflow":"scroll-x")", 10)), ""},
      {"scroll", fitScreen(row(R"("layout":"horizontal","fill":"#FFFFFF","overflow":"scroll")", 10)),
       ""},
      {"scroll-y",
       fitScreen(row(R"("layout":"horizontal","fill":"#FFFFFF","overflow":"scroll-y")", 10)),
       rowPast20},
      {"children of a clipped frame",
       fitScreen(R"({"id":"K","type":"frame","name":"Clip","layout":"vertical","width":380,
                  "height":100,"clip":true,"children":[)" +
              row(R"("layout":"horizontal","fill":"#FFFFFF")", 10) + "]}"),
       rowPast20},
      {"a group is no row",
       fitScreen(R"({"id":"G","type":"group","name":"Group","children":[)" +
              block("A", 100, R"(,"x":0)") + "," + block("B", 100, R"(,"x":350)") + "]}"),
       ""},
      {"absolute children take no part",
       fitScreen(R"({"id":"R","type":"frame","name":"Row","layout":"horizontal","width":300,
                  "height":40,"fill":"#FFFFFF","children":[)" +
              block("A", 100) + "," + block("B", 100) + "," +
              block("C", 200, R"(,"layoutPosition":"absolute","x":250)") + "]}"),
       ""},
      {"every too-wide child of a column",
       fitScreen(R"({"id":"V","type":"frame","name":"Col","layout":"vertical","width":300,
                  "height":200,"fill":"#FFFFFF","children":[)" +
              block("A", 320) + "," + block("B", 300) + "," + block("C", 310.6) + "," +
              block("D", 301) + "," + block("E", 400) + "]}"),
       R"("A" is 20px wider than the inside of "Col"; "C" is 11px wider than the inside of "Col"; )"
       R"("D" is 1px wider than the inside of "Col"; and 1 more)"},
  };
  // In the column case "B" fits exactly, 310.6 rounds to 11 px over, and "E", the fourth that is
  // too wide, appears just as "and 1 more" because the list is cut after three. The clipped frame
  // shows that clipping excuses a frame's own children but not the row nested inside it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases already hold the whole document, so it is not wrapped in fitScreen again.
    const lintDoc doc(c.children);
    const std::vector<lintFinding> got = doc.screen("S").overflow();
    if (c.list.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      EXPECT_THAT(got, ElementsAre(lintFinding{lintOverflow, overflowFinding(c.list)}));
    }
  }
}

TEST(Overflow, Shows) {
  // A painted row spanning 100..400 on the canvas, 20 px padding each side.
  const lintDoc doc(fitScreen(R"({"id":"R","type":"frame","name":"Row","layout":"horizontal",
                               "x":100,"width":300,"height":40,"padding":20,"fill":"#FFFFFF"},
                              {"id":"T","type":"frame","name":"Plain","layout":"horizontal",
                               "x":100,"y":100,"width":300,"height":40})"));
  // Calls shows directly with chosen edges, so the frames need no children; just their boxes,
  // padding and ids matter.
  const screenLint s = doc.screen("S");
  const json::Value r = doc.stored("R");
  const json::Value t = doc.stored("T");
  EXPECT_FALSE(s.shows(110, 390, r, r));  // 10 px into each padding: half of it
  // The inside of the row starts at 120, so 109 is 11 px into the padding, one more than half of
  // it.
  EXPECT_TRUE(s.shows(109, 390, r, r));
  // The same on the right: the inside ends at 380, and 391 is 11 px past it.
  EXPECT_TRUE(s.shows(110, 391, r, r));
  EXPECT_TRUE(s.shows(99, 300, t, r));    // past the surface's edge
  EXPECT_FALSE(s.shows(100, 400.5, t, r));  // a plain container eats the surface's padding
  // The surface ends at 400, and the tolerance of half a pixel is now exceeded.
  EXPECT_TRUE(s.shows(100, 400.6, t, r));
}

std::string wrappedFinding(std::string_view list) {
  // Entries are joined with ", " here, not with the "; " of the overflow finding.
  return fmt::format(
      "in \"Screen\", short text breaks onto more lines than it should: {}; let it hug its text "
      "with textGrowth: \"auto\", give it more width, or shorten it",
      list);
}

// A text of size 10 and line height 20, wrapping at the given width.
std::string text(std::string_view content, double width, std::string_view extra = "") {
  return fmt::format(R"({{"id":"T","type":"text","name":"T","content":"{}","fontSize":10,
                          "lineHeight":20,"width":{}{}}})",
                     content, width, extra);
}

// "Buy now" needs 42 px, so it breaks at 30 px and stays whole at 50. The message quotes the
// trimmed content, without the outer blanks. The cases around 24, 30 and 41 characters are all too
// long for their 100 px, so the ones with no finding are silent because of the length limits and
// not because the text fits.
TEST(Wrapped, ShortTexts) {
  struct Case {
    std::string name;
    std::string text;
    std::string list;  // "" for no finding
  };
  // At size 10 every character is 6 px wide: 7 characters need 42 px.
  const Case cases[] = {
      {"seven characters on two lines", text("  Buy now ", 30),
       R"("T" "Buy now" on 2 lines in 30px)"},
      {"seven characters on one line", text("Buy now", 50), ""},
      {"trimmed of Unicode blanks", text(R"(\u3000Buy now\u00a0)", 30),
       R"("T" "Buy now" on 2 lines in 30px)"},
      {"30 characters without a digit", text("abcdefghij abcdefghij abcdefgh", 100), ""},
      {"30 characters with a price", text("abcdefghij abcdefghij ab $9.99", 100),
       R"("T" "abcdefghij abcdefghij ab $9.99" on 2 lines in 100px)"},
      {"41 characters with a digit", text("abcdefghij abcdefghij abcdefghij abcdefg1", 100),
       ""},
      {"24 characters without a digit", text("abcdefghij abcdefghij ab", 100),
       R"("T" "abcdefghij abcdefghij ab" on 2 lines in 100px)"},
      {"explicit height", text("Buy now", 30, R"(,"height":40)"), ""},
      {"line break", text(R"(Buy\nnow)", 30), ""},
      {"not a text",
       R"({"id":"T","type":"frame","name":"T","content":"Buy now","width":30,"height":40})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Here a case holds just the one layer, so the screen is put around it at this point.
    const lintDoc doc(fitScreen(c.text));
    const std::vector<lintFinding> got = doc.screen("S").wrapped();
    if (c.list.empty()) {
      EXPECT_THAT(got, IsEmpty());
    } else {
      EXPECT_THAT(got, ElementsAre(lintFinding{lintWrapped, wrappedFinding(c.list)}));
    }
  }
}

TEST(Wrapped, LinesRoundToTheNearest) {
  // The browser's measure may give any height; only the rounded count of lines counts.
  lintDoc doc(fitScreen(text("Buy now", 30)));
  // Overwrites the laid-out height by hand: 29 / 20 = 1.45 rounds to one line.
  doc.boxes["T"].H = 29;
  EXPECT_THAT(doc.screen("S").wrapped(), IsEmpty());
  // 30 / 20 = 1.5 rounds up to two. The screen is fetched anew after each change so that the check
  // sees the edited box.
  doc.boxes["T"].H = 30;
  EXPECT_THAT(texts(doc.screen("S").wrapped()),
              ElementsAre(wrappedFinding(R"("T" "Buy now" on 2 lines in 30px)")));
}

TEST(Wrapped, CountsCodePoints) {
  // 24 two-byte characters are a short text; 25 without a digit are not.
  std::string word10, word13;
  // Joined by a blank, the two words make 10 + 1 + 13 = 24 characters but take 47 bytes, so a
  // count of bytes would drop the text as too long.
  for (int i = 0; i < 10; i++) word10 += "é";
  for (int i = 0; i < 13; i++) word13 += "é";
  // At 6 px each, 24 characters need 144 px, so the text breaks at a width of 70.
  EXPECT_THAT(lintDoc(fitScreen(text(word10 + " " + word13, 70))).screen("S").wrapped(),
              testing::SizeIs(1));
  // One more letter breaks the text just the same; it is silent solely because 25 characters
  // without a digit are over the limit.
  EXPECT_THAT(lintDoc(fitScreen(text(word10 + " " + word13 + "é", 70))).screen("S").wrapped(),
              IsEmpty());
}

}  // namespace
}  // namespace vantle::execute
