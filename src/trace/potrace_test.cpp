/*
 * Checks how colour layers reach the potrace program as bitmaps and how its SVG answers are put
 * together into one drawing. The two small helpers are called directly, while the other tests hand
 * image bytes to Tracer::Vectorize and so cover decoding, quantising, running and parsing
 * together. One test needs the installed program; the later ones use FakePotrace, which passes
 * file paths through environment variables: where to log arguments, where to store the bitmap
 * received and which answer to give. These files lie in the fixture's own directory, so a test
 * must build its fixture before it calls Vectorize.
 */
#include "trace/potrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/context.h"
#include "base/scoped_env.h"
#include "base/strings.h"
#include "fsx/testdir.h"
#include "trace/test_images.h"
#include "trace/tracer.h"

namespace vantle::trace {
namespace {

using ::testing::HasSubstr;
using testing::Filled;
using testing::Rect;

constexpr const char* kPotrace = "/usr/bin/potrace";

TEST(PotraceTest, SpeckleSizeFollowsTheGrid) {
  struct Case {
    int w, h, want;
  };
  // 1024 by 1024 is 1,048,576 cells, a little over 26 times 40,000. 1000 by 20 would give only
  // half a pixel and is lifted to the minimum of 2.
  const Case cases[] = {{1000, 1000, 25}, {600, 600, 9}, {1000, 20, 2}, {1024, 1024, 26}, {1, 1, 2}};
  for (const Case& c : cases) EXPECT_EQ(potraceSpeckle(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(PotraceTest, MaskAsRawBitmap) {
  // 10 cells a row: two bytes per row, the first cell in the highest bit, padding zero.
  std::vector<uint8_t> mask(20, 0);
  mask[0] = mask[7] = mask[8] = mask[9] = 1;  // row 0
  mask[10 + 1] = 1;                           // row 1
  // The length is passed explicitly because the last byte is zero and would otherwise end the
  // string early: 8 bytes of header plus 2 rows of 2 bytes. Row 0 is 10000001 11000000 in bits,
  // hence 81 c0.
  EXPECT_EQ(pbm(mask, 10, 2), std::string("P4\n10 2\n\x81\xc0\x40\x00", 12));
}

TEST(PotraceTest, RealPotraceTracesASquareOnWhite) {
  // A machine without the program skips this test instead of failing it.
  if (::access(kPotrace, X_OK) != 0) GTEST_SKIP() << "potrace is not installed";
  Image img = Filled(600, 300, {255, 255, 255});
  Rect(img, 200, 100, 100, 100, {0, 0, 0});
  const Tracer t{"potrace", kPotrace};
  const std::string svg = t.Vectorize(base::Background(), testing::Png(img)).value();
  const std::vector<std::string_view> lines = base::Split(svg, "\n");
  ASSERT_EQ(lines.size(), 4u) << svg;
  EXPECT_EQ(lines[0], "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 600 300\"><g transform=\"scale(1,1)\">");
  // The white layer's mask also holds the black square, so its outline is the full rectangle
  // without a hole. Ten path units make one cell and y points upwards: 300 cells are 3000 units,
  // and the path starts halfway up the left edge at 1500.
  EXPECT_THAT(std::string(lines[1]),
              ::testing::StartsWith("<path id=\"Background\" fill=\"#ffffff\" transform=\"translate(0.000000,300.000000) "
                                    "scale(0.100000,-0.100000)\" d=\"M0 1500 l0 -1500 3000 0 3000 0"));
  EXPECT_THAT(std::string(lines[2]),
              ::testing::StartsWith("<path id=\"Color 1\" fill=\"#000000\" transform=\"translate(0.000000,300.000000) "
                                    "scale(0.100000,-0.100000)\" d=\"M"));
  EXPECT_THAT(std::string(lines[2]), ::testing::EndsWith("\"/>"));
  EXPECT_EQ(lines[3], "</g></svg>");
  // Path data collapsed to single blanks.
  EXPECT_EQ(svg.find("  "), std::string::npos);
}

// The fake potrace with its switches.
struct FakePotrace {
  // Must stay the first member: members are initialised in order of declaration, and the three
  // variables below build their paths from it.
  fsx::TestDir dir;
  base::ScopedEnv log{"FAKE_POTRACE_LOG", dir / "args.log"};
  base::ScopedEnv in{"FAKE_POTRACE_STDIN", dir / "input.pbm"};
  base::ScopedEnv svg{"FAKE_POTRACE_SVG", dir / "answer.svg"};
  Tracer tracer{"potrace", testing::FakePotrace()};

  explicit FakePotrace(const std::string& answer) { fsx::TestDir::Write(dir / "answer.svg", answer); }
  // One entry for each start of the program, holding its arguments. The empty piece that Split
  // leaves after the last newline is dropped.
  std::vector<std::string> Runs() const {
    std::vector<std::string> out;
    const std::string text = fsx::TestDir::Read(dir / "args.log");
    for (std::string_view line : base::Split(text, "\n")) {
      if (!line.empty()) out.emplace_back(line);
    }
    return out;
  }
};

// 1000 by 20 white with a 500 by 10 blue block: one grid cell per pixel, not enlarged.
std::string Banner() {
  Image img = Filled(1000, 20, {255, 255, 255});
  Rect(img, 0, 0, 500, 10, {0, 0, 200});
  return testing::Png(img);
}

TEST(PotraceTest, GroupsAndPathsOfTheAnswer) {
  FakePotrace fake(
      "<?xml version=\"1.0\" standalone=\"no\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\" \"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><metadata>x</metadata>\n"
      "<g transform=\"translate(0,20) scale(0.1,-0.1)\" fill=\"#000000\">\n"
      "<path d=\"M0 0\n  l10   0\"/>\n<g><path d=\"z\"/></g>\n</g>\n<g transform=\"ignored\"><path d=\"M9 9\"/></g>\n"
      "</svg>\n");
  // Only the first top-level group counts: its transform is taken, and the data of its own path
  // and of the nested one are joined with a blank. The second group, with M9 9, must not appear.
  const std::string svg = fake.tracer.Vectorize(base::Background(), Banner()).value();
  EXPECT_EQ(svg,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 20\"><g transform=\"scale(1,1)\">\n"
            "<path id=\"Background\" fill=\"#ffffff\" transform=\"translate(0,20) scale(0.1,-0.1)\" d=\"M0 0 l10 0 z\"/>\n"
            "<path id=\"Color 1\" fill=\"#0000c8\" transform=\"translate(0,20) scale(0.1,-0.1)\" d=\"M0 0 l10 0 z\"/>\n"
            "</g></svg>");
  // Two layers mean two starts. The grid has 20,000 cells, so the speckle size is at its minimum
  // of 2.
  EXPECT_THAT(fake.Runs(), ::testing::ElementsAre("-s --flat -t 2 -o -", "-s --flat -t 2 -o -"));
  // The last mask (the blue layer only): rows of 125 bytes, the first 10 rows half set.
  const std::string pbmIn = fsx::TestDir::Read(fake.dir / "input.pbm");
  const std::string head = "P4\n1000 20\n";
  ASSERT_EQ(pbmIn.size(), head.size() + 125 * 20);
  // 500 blue cells fill 62 whole bytes (496 cells), and the remaining 4 cells set the upper half
  // of the 63rd byte.
  EXPECT_EQ(pbmIn.substr(head.size(), 63), std::string(62, '\xff') + '\xf0');
  EXPECT_EQ(pbmIn.substr(head.size() + 63, 62), std::string(62, '\0'));
  EXPECT_EQ(pbmIn.substr(head.size() + 125 * 10), std::string(1250, '\0'));
}

TEST(PotraceTest, LayersWithoutTraceAreLeftOut) {
  const std::string cases[] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\"><metadata/></svg>",  // no g at all
      "<svg><g transform=\"t\"><path d=\"\"/></g></svg>",               // an empty path
      "<svg><g transform=\"t\"></g></svg>",                           // no path
  };
  for (const std::string& answer : cases) {
    SCOPED_TRACE(answer);
    FakePotrace fake(answer);
    EXPECT_EQ(fake.tracer.Vectorize(base::Background(), Banner()).value(),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 20\"><g transform=\"scale(1,1)\">\n</g></svg>");
    // An answer without path data is not an error, so the second layer is still traced after the
    // first gave nothing.
    EXPECT_EQ(fake.Runs().size(), 2u);
  }
}

TEST(PotraceTest, AttributeValuesStayInsideTheirQuotes) {
  FakePotrace fake("<svg><g transform=\"a&quot; onload=&quot;x\"><path d=\"M0 0 &lt;z&gt;\"/></g></svg>");
  const std::string svg = fake.tracer.Vectorize(base::Background(), Banner()).value();
  // The quotes and angle brackets must come out as entities again. A bare quote would end the
  // transform value and turn onload into an attribute of its own.
  EXPECT_THAT(svg, HasSubstr("transform=\"a&quot; onload=&quot;x\" d=\"M0 0 &lt;z&gt;\"/>"));
}

TEST(PotraceTest, Failures) {
  struct Case {
    std::string name;
    std::string answer;
    std::string fail;
    std::string image;
    std::string want;
    size_t runs;
  };
  // The last number tells how far the work got: 1 when the first layer's trace fails and the
  // second is not started, 0 when the image is refused before any trace.
  const Case cases[] = {
      {"program fails", "", "  bad input  ", Banner(), "trace Background: potrace: exit status 3: bad input", 1},
      {"not xml", "<svg><g></svg>", "", Banner(), "trace Background: parse potrace output: ", 1},
      {"fully transparent", "<svg/>", "", testing::Png(Filled(30, 30, {0, 0, 0, 0})), "image is fully transparent",
       0},
      {"not an image", "<svg/>", "", "GIF89a\x01", "decode source image (PNG, JPEG or GIF): unexpected EOF", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePotrace fake(c.answer);
    base::ScopedEnv fail("FAKE_POTRACE_FAIL", c.fail);
    auto got = fake.tracer.Vectorize(base::Background(), c.image);
    ASSERT_FALSE(got);
    // Compares only the beginning, since the text after "parse potrace output: " comes from the
    // XML parser.
    EXPECT_EQ(got.error().Text().substr(0, c.want.size()), c.want) << got.error().Text();
    EXPECT_EQ(fake.Runs().size(), c.runs);
  }
}

TEST(PotraceTest, EndedContextStopsBeforeTheProgram) {
  FakePotrace fake("<svg/>");
  auto [ctx, cancel] = base::WithCancel(base::Background());
  // Cancelled before the call, so the log must stay without entries and the error must still be
  // recognisable as ErrCanceled.
  cancel();
  auto got = fake.tracer.Vectorize(ctx, Banner());
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), base::ErrCanceled)) << got.error().Text();
  EXPECT_EQ(fake.Runs().size(), 0u);
}

}  // namespace
}  // namespace vantle::trace
