/*
 * Checks each step of a screenshot on its own: options, scale and size refusal, row ranges, the
 * cutting and the log line. The cutting tests use striped PNGs whose rows carry their own number,
 * so a decoded part shows which rows of the whole it holds. The images are made in memory, so no
 * browser is needed.
 */
#include "execute/capture/screenshot.h"

#include <numeric>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "execute/capture/png_testing.h"
#include "json/parse.h"

namespace vantle::execute {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The accepted rows include the lower edge 0.0625 itself, and the refused numbers lie on both
// sides of the range. An unknown key and options that are no object have messages of their own.
TEST(ScreenshotOptions, ScaleOrError) {
  struct Case {
    std::string json;
    double scale;  // 0: an error holding want
    std::string want;
  } cases[] = {
      {"null", 1, ""},
      {"{}", 1, ""},
      {R"({"scale":0.5})", 0.5, ""},
      {R"({"scale":0.0625})", 0.0625, ""},
      {R"({"scale":2})", 0, "TakeScreenshot scale is a number from 0.0625 to 1 (1 is real size, 0.5 an overview), not 2"},
      {R"({"scale":0.05})", 0, "not 0.05"},
      {R"({"scale":"big"})", 0, "not big"},
      {R"({"size":1})", 0, R"(unknown TakeScreenshot option "size" (want scale))"},
      {"3", 0, "TakeScreenshot options must be an object like {scale: 0.5}"},
      {"[0.5]", 0, "TakeScreenshot options must be an object like {scale: 0.5}"},
  };
  for (const Case& c : cases) {
    // Each json text in the table must parse, since the result is dereferenced directly.
    auto got = screenshotOptions(*json::Parse(c.json));
    if (c.scale == 0) {
      ASSERT_FALSE(got) << c.json;
      EXPECT_THAT(got.error().Text(), HasSubstr(c.want)) << c.json;
    } else {
      ASSERT_TRUE(got) << c.json << ": " << got.error().Text();
      EXPECT_EQ(*got, c.scale) << c.json;
    }
  }
}

TEST(ScreenshotSize, WideNodesScaleDownAndOversizedOnesAreRefused) {
  EXPECT_EQ(screenshotScale(3840), 0.5);
  EXPECT_EQ(screenshotScale(1920), 1);
  EXPECT_EQ(screenshotScale(10), 1);
  // The scale comes from screenshotScale, as the two are meant to work together: 3840 × 2000 is
  // judged at 1920 × 1000, well under the limit.
  const double s = screenshotScale(3840);
  EXPECT_EQ(screenshotTooLarge("wide", 3840, 2000, s), "");
  // 1920 × 20000 is 38,400,000 pixels, over the limit of 33,554,432. The same node at half scale,
  // checked next, has a quarter of that and fits.
  EXPECT_EQ(screenshotTooLarge("tall", 1920, 20000, 1),
            "TakeScreenshot tall skipped: at 1\u00d7 it would be 1920 \u00d7 20000 px, over the "
            "33554432-pixel limit; screenshot its sections, or the whole at a smaller {scale}");
  EXPECT_EQ(screenshotTooLarge("tall", 1920, 20000, 0.5), "");  // 960 × 10000
  // Sizes round up before they are multiplied: 5791.5 gives 5792 × 5793 = 33,553,056, which
  // fits, and 5792.2 gives 5793 × 5793 = 33,558,849, which does not.
  EXPECT_EQ(screenshotTooLarge("sq", 5791.5, 5793, 1), "");
  EXPECT_THAT(screenshotTooLarge("sq", 5792.2, 5793, 1), HasSubstr("at 1\u00d7 it would be 5793 \u00d7 5793 px"));
  EXPECT_THAT(screenshotTooLarge("q", 40000, 40000, 0.25), HasSubstr("at 0.25\u00d7 it would be 10000 \u00d7 10000 px"));
}

// The heights sit on both sides of each border: 1444 is the last to fit one part and 1445 the
// first to need two, and 2884 and 2885 do the same for two and three. 8644 is the last height
// delivered whole, while 10000 loses its rows from 8640 on.
TEST(ScreenshotRows, PartsOf1440WithTheSliverJoiningTheLast) {
  struct Case {
    int height;
    std::vector<std::pair<int, int>> rows;
    int total;
  } cases[] = {
      {1, {{0, 1}}, 1},
      {1444, {{0, 1444}}, 1},
      {1445, {{0, 1440}, {1440, 1445}}, 2},
      {2884, {{0, 1440}, {1440, 2884}}, 2},
      {2885, {{0, 1440}, {1440, 2880}, {2880, 2885}}, 3},
      {8644, {{0, 1440}, {1440, 2880}, {2880, 4320}, {4320, 5760}, {5760, 7200}, {7200, 8644}}, 6},
      {10000, {{0, 1440}, {1440, 2880}, {2880, 4320}, {4320, 5760}, {5760, 7200}, {7200, 8640}}, 7},
  };
  for (const Case& c : cases) {
    screenshotCut cut = screenshotRows(c.height);
    // Copied into pairs, which can be compared as a whole, because screenshotRow declares no
    // equality of its own.
    std::vector<std::pair<int, int>> got;
    for (const screenshotRow& r : cut.rows) got.emplace_back(r.top, r.bottom);
    EXPECT_EQ(got, c.rows) << c.height;
    EXPECT_EQ(cut.total, c.total) << c.height;
  }
}

TEST(CutScreenshot, OnePartIsTheVeryBytes) {
  const std::string png = testing::stripedPNG(3, 1444);
  auto cut = cutScreenshot(png);
  ASSERT_TRUE(cut) << cut.error().Text();
  ASSERT_EQ(cut->parts.size(), 1u);
  EXPECT_EQ(cut->parts[0], png);
  EXPECT_EQ(cut->total, 1);
}

TEST(CutScreenshot, TallCapturesAreCutIntoRowsOfTheWhole) {
  struct Case {
    int height;
    std::vector<int> heights;
    int total;
  } cases[] = {
      {1445, {1440, 5}, 2},
      {2884, {1440, 1444}, 2},
      {10000, {1440, 1440, 1440, 1440, 1440, 1440}, 7},
  };
  for (const Case& c : cases) {
    auto cut = cutScreenshot(testing::stripedPNG(5, c.height));
    ASSERT_TRUE(cut) << cut.error().Text();
    EXPECT_EQ(cut->total, c.total);
    // Stops on a wrong count, since the loop below uses the part's index to read heights.
    ASSERT_EQ(cut->parts.size(), c.heights.size()) << c.height;
    // The number of the first row the next part should hold. It grows by each part's height, so a
    // gap or an overlap between two parts would break the match.
    int top = 0;
    for (size_t i = 0; i < cut->parts.size(); ++i) {
      testing::decodedRows part = testing::decodeRows(cut->parts[i]);
      EXPECT_EQ(part.width, 5);
      ASSERT_EQ(part.height, c.heights[i]) << c.height << " part " << i;
      std::vector<int> want(c.heights[i]);
      std::iota(want.begin(), want.end(), top);
      EXPECT_EQ(part.rows, want) << c.height << " part " << i;
      top += c.heights[i];
    }
  }
}

TEST(CutScreenshot, BytesThatAreNoPNGFail) {
  auto cut = cutScreenshot("png-bytes-1");
  ASSERT_FALSE(cut);
  EXPECT_THAT(cut.error().Text(), StartsWith("read the capture: "));
  // A header that promises rows the data does not hold.
  std::string png = testing::stripedPNG(4, 3000);
  // Half the bytes still hold the header, so the height of 3000 is read and calls for a cut, and
  // the failure comes from decoding the pixels.
  png.resize(png.size() / 2);
  cut = cutScreenshot(png);
  ASSERT_FALSE(cut);
  EXPECT_THAT(cut.error().Text(), StartsWith("read the capture: "));
}

TEST(ScreenshotNote, NamesPartsAndTheirHeightOnThePage) {
  EXPECT_EQ(screenshotNote("screen", 3, 3, 1), "TakeScreenshot screen: 3 parts, top to bottom, each 1440 px of the page");
  EXPECT_EQ(screenshotNote("screen", 6, 7, 1),
            "TakeScreenshot screen: showing the top 6 parts of 7, top to bottom, each 1440 px of the page; "
            "screenshot a section id for the rest");
  EXPECT_THAT(screenshotNote("screen", 6, 7, 0.5), HasSubstr("each 2880 px of the page"));
  // 1440 / 0.7 = 2057.14…, and 1440 / 0.9375 = 1536 exactly.
  EXPECT_THAT(screenshotNote("s", 2, 2, 0.7), HasSubstr("each 2057 px"));
  EXPECT_THAT(screenshotNote("s", 2, 2, 0.9375), HasSubstr("each 1536 px"));
}

}  // namespace
}  // namespace vantle::execute
